#include "base/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class AppPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void profileIsFixedAndCreatedOnlyOnRequest();
    void resourcesFollowTheExecutable();
    void version();

private:
    QTemporaryDir m_data;
};

void AppPathsTest::initTestCase()
{
    QVERIFY(m_data.isValid());
    // Test mode would share ~/.qttest with every other test; a private data
    // home shows exactly what reading the path creates.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
}

void AppPathsTest::profileIsFixedAndCreatedOnlyOnRequest()
{
    const QString expected = m_data.path() + QStringLiteral("/Quivera");
    QCOMPARE(AppPaths::profile(), expected);
    QVERIFY(!QFileInfo::exists(expected));

    // Fixed at first use, whatever the environment says later.
    QTemporaryDir other;
    qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
    QCOMPARE(AppPaths::profile(), expected);
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));

    QCOMPARE(AppPaths::ensureProfile(), std::nullopt);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(QFile::permissions(expected) & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    QCOMPARE(AppPaths::ensureProfile(), std::nullopt);
}

void AppPathsTest::resourcesFollowTheExecutable()
{
    const QString expected = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quivera"));
    QCOMPARE(AppPaths::resources(), expected);

    // The working directory never matters, so nothing planted there is used.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString fromElsewhere = AppPaths::resources();
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(fromElsewhere, expected);
    QVERIFY(!fromElsewhere.startsWith(elsewhere.path()));

    AppPaths::overrideResources(elsewhere.path() + QStringLiteral("/res/"));
    QCOMPARE(AppPaths::resources(), elsewhere.path() + QStringLiteral("/res"));
    AppPaths::overrideResources(QString());
    QCOMPARE(AppPaths::resources(), expected);
}

void AppPathsTest::version()
{
    // The project's version, handed to the build as QUIVERA_VERSION.
    QCOMPARE(AppPaths::version(), QStringLiteral(QUIVERA_VERSION));
    QVERIFY(!AppPaths::version().isEmpty());
}

QTEST_GUILESS_MAIN(AppPathsTest)
#include "tst_apppaths.moc"
