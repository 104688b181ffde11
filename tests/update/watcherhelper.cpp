// The installed executable's watcher life, for the installer tests: the
// fixture's old copy hands "--watch-update" on to this, with its
// installation and profile in the environment.

#include "update/updateinstaller.h"

#include <QFile>

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const QString root = qEnvironmentVariable("QUIVERA_TEST_INSTALLATION");
    const UpdateJob::Installation installation{root, root + QStringLiteral("/bin/quivera")};
    return UpdateInstaller::watch(QFile::decodeName(argv[2]), QByteArray(argv[3]).toInt(), installation,
                                  qEnvironmentVariable("QUIVERA_TEST_PROFILE"))
               ? 0
               : 1;
}
