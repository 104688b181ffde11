#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <optional>

// Where the vocabulary-service tokens live: one owner-only file per
// credential id in the profile's "credentials" folder, never anywhere else.

// The three ways the store can fail; no errno or path is kept, as nothing
// more could be shown to the user.
enum class CredentialStoreError { read, save, remove };

// The text the status line and notices show for `error`.
QString credentialStoreMessage(CredentialStoreError error);

// The file operations themselves, synchronous, for the vault's worker thread
// and for tests. `directory` is the "credentials" folder. Every file is
// reached through a descriptor of the folder that was inspected (openat,
// unlinkat), never through a path, and named by the id's upper-case text.
namespace CredentialFiles {

struct ReadResult
{
    // Absent with no error: the folder or the file does not exist.
    std::optional<QString> token;
    std::optional<CredentialStoreError> error;
};

// Tokens are 1 to 4096 bytes of UTF-8.
inline constexpr qsizetype maxTokenBytes = 4096;

QString fileName(const QUuid &id);
ReadResult read(const QString &directory, const QUuid &id);
// Creates the file once (an existing one is an error and is left alone);
// nothing of a failed add stays on disk.
std::optional<CredentialStoreError> add(const QString &directory, const QString &token, const QUuid &id);
// A missing folder or file counts as removed.
std::optional<CredentialStoreError> remove(const QString &directory, const QUuid &id);

} // namespace CredentialFiles

// The store the model uses: the operations above, one at a time, on a worker
// thread of its own; each outcome comes back on the thread that owns the
// vault, unless the vault is gone by then. Holds no token between calls.
class CredentialVault final : public QObject
{
    Q_OBJECT
public:
    using ReadDone = std::function<void(const std::optional<QString> &token, const std::optional<CredentialStoreError> &error)>;
    using Done = std::function<void(const std::optional<CredentialStoreError> &error)>;

    // `directory`: the "credentials" folder inside the profile folder.
    explicit CredentialVault(QString directory, QObject *parent = nullptr);
    // Waits for the operation that runs; those still queued run too, but
    // their outcomes are not delivered.
    ~CredentialVault() override;

    QString directory() const { return m_directory; }

    void read(const QUuid &id, ReadDone done);
    void add(const QString &token, const QUuid &id, Done done);
    void remove(const QUuid &id, Done done);

private:
    // Runs `change` over the folder on the worker thread, then `done` with its
    // outcome on this object's thread, unless this object is gone by then.
    void write(std::function<std::optional<CredentialStoreError>(const QString &directory)> change, Done done);

    const QString m_directory;
    QThreadPool m_worker;
};
