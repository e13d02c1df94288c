// The repeated test's CSV file as the command line writes it.
#include "app/command_line_csv.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace commandLine {
namespace {

// What an existing file that is not a regular one is, and why it is not written.
QString notRegularProblem(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("フォルダーです。CSV の書き出し先にはファイルの名前を指定してください。");
    QString kind;
    if (S_ISFIFO(mode))
        kind = QStringLiteral("名前付きパイプ（FIFO）");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = QStringLiteral("デバイスファイル");
    else if (S_ISSOCK(mode))
        kind = QStringLiteral("ソケット");
    else
        kind = QStringLiteral("特殊なファイル");
    return kind + QStringLiteral("で、普通のファイルではありません。CSV は普通のファイルにだけ書き出します。");
}

QByteArray folderOf(const QByteArray &path)
{
    // Splits at the last slash only. "a/b/c.csv" gives "a/b", a bare "c.csv" gives ".", and
    // "/c.csv" gives "/", so the result can always be handed to stat or used as a folder prefix.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

} // namespace

// Maps the errno values that CSV writing can meet to fixed sentences; any other code gets a
// generic sentence carrying the number, so the result is never empty.
QString systemErrorText(int code)
{
    switch (code) {
    case ENOSPC:
        return QStringLiteral("ディスクに空きがありません。");
    case EDQUOT:
        return QStringLiteral("ディスクの使用量の上限（クォータ）を超えています。");
    case EACCES:
    case EPERM:
        return QStringLiteral("書き込む権限がありません。");
    case ENAMETOOLONG:
        return QStringLiteral("ファイル名またはパスが長すぎます。");
    case ENOENT:
        return QStringLiteral("ファイルを置くフォルダーがありません。");
    case ENOTDIR:
        return QStringLiteral("パスの途中にフォルダーでないものがあります。");
    case EISDIR:
        return QStringLiteral("フォルダーです。CSV の書き出し先にはファイルの名前を指定してください。");
    case EROFS:
        return QStringLiteral("読み込み専用のファイルシステムです。");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが多すぎるか、輪になっています。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます。");
    case EIO:
        return QStringLiteral("ディスクの読み書きでエラーが起きました。");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("開いているファイルが多すぎます。");
    case ETXTBSY:
        return QStringLiteral("ファイルが使用中です。");
    case EBUSY:
        return QStringLiteral("ファイルまたはフォルダーが使用中です。");
    case ENOMEM:
        return QStringLiteral("メモリーが足りません。");
    default:
        return QStringLiteral("システムのエラー（エラー番号 %1）が起きました。").arg(code);
    }
}

qint64 DescriptorDevice::writeData(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // Loops because write may take only part of the buffer; a write interrupted by a signal
        // retries the same remaining chunk.
        const ssize_t n = ::write(m_descriptor, data + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes zero bytes is counted as a full disk; only the first failure's code
        // is kept, so later failures do not replace the cause that writeProblem reports.
        if (n <= 0) {
            if (!m_failure)
                m_failure = n < 0 ? errno : ENOSPC;
            return -1;
        }
        done += n;
    }
    return done;
}

CsvFile::CsvFile(const QString &path) : m_path(path) {}

CsvFile::~CsvFile()
{
    discard();
}

// Closes the device and descriptor and removes the unfinished new file. It also runs from the
// destructor, so an object dropped before commit, or after a failed one, leaves the named file as
// it was; resetting the descriptor and name lets it run more than once.
void CsvFile::discard()
{
    m_device.close();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

QString CsvFile::open()
{
    QByteArray path = QFile::encodeName(m_path);
    // A path ending in a slash can only name a folder, so it is refused before any lookup.
    if (path.endsWith('/'))
        return systemErrorText(EISDIR);
    // Follow symbolic links to the file they name, which may not exist yet.
    struct stat status = {};
    // Each turn inspects the name itself with lstat; a link's target becomes the next path, so the
    // loop ends at a regular file, a missing name, or an error.
    for (int links = 0;; ++links) {
        if (::lstat(path.constData(), &status) != 0) {
            if (errno != ENOENT)
                return systemErrorText(errno);
            // A missing file is made; its folder must be there.
            struct stat folder = {};
            // The folder of the last name reached, e.g. "dir" for "dir/new.csv", must exist and be
            // a folder, since the new file is created there.
            if (::stat(folderOf(path).constData(), &folder) != 0)
                return systemErrorText(errno);
            if (!S_ISDIR(folder.st_mode))
                return systemErrorText(ENOTDIR);
            m_existed = false;
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (!S_ISREG(status.st_mode))
                return notRegularProblem(status.st_mode);
            // An existing file the user may not write is refused, although replacing it by rename
            // would only need the folder to be writable.
            if (::access(path.constData(), W_OK) != 0)
                return systemErrorText(errno);
            m_existed = true;
            // The permission bits, including setuid, setgid and sticky, and the owner are kept so
            // the new file can be given them before it takes the old one's place.
            m_mode = status.st_mode & 07777;
            m_owner = status.st_uid;
            m_group = status.st_gid;
            break;
        }
        // Once 40 links have been followed, the chain is given up as a loop.
        if (links >= 40)
            return systemErrorText(ELOOP);
        QByteArray target(PATH_MAX, '\0');
        const ssize_t size = ::readlink(path.constData(), target.data(), std::size_t(target.size()));
        if (size < 0)
            return systemErrorText(errno);
        target.truncate(size);
        // A relative target is read from the link's folder: a link "out/last.csv" pointing at
        // "runs/a.csv" leads to "out/runs/a.csv".
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    m_final = path;

    // The new file is made beside the final one, under a short name of its own, so that
    // it can take the final one's place in one step.
    QByteArray name = folderOf(m_final) + "/.romaris3-csv-XXXXXX";
    // mkostemp replaces the six X's in `name` in place and creates the file exclusively, so `name`
    // afterwards holds the real path to remove or rename; O_CLOEXEC keeps the descriptor out of
    // child processes.
    m_descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_descriptor < 0)
        return systemErrorText(errno);
    m_temporary = name;
    if (m_existed) {
        // Root replacing a file keeps its owner; anyone else keeps at least its mode.
        if (::geteuid() == 0) {
            [[maybe_unused]] const int owned = ::fchown(m_descriptor, m_owner, m_group);
        }
        [[maybe_unused]] const int moded = ::fchmod(m_descriptor, m_mode);
    } else {
        // The umask can only be read by setting it, so it is set to 0 and restored at once; the
        // new file then gets what a plain creation would, e.g. 0666 with umask 022 gives 0644,
        // rather than mkostemp's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        [[maybe_unused]] const int moded = ::fchmod(m_descriptor, 0666 & ~mask);
    }
    m_device.setDescriptor(m_descriptor);
    // Unbuffered, every write reaches writeData at once, so a failure shows in that write's return
    // value.
    m_device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return {};
}

QString CsvFile::writeProblem() const
{
    // When no write failure was recorded, the text falls back to EIO's sentence.
    return systemErrorText(m_device.failure() ? m_device.failure() : EIO);
}

QString CsvFile::commit()
{
    // Without an open new file, because open failed or commit already ran, there is nothing to put
    // in place.
    if (m_descriptor < 0)
        return systemErrorText(EBADF);
    int failure = m_device.failure();
    // fsync runs before the rename so the contents are on disk before the name points at them;
    // after a write failure the file is not synced, only discarded.
    if (!failure && ::fsync(m_descriptor) != 0)
        failure = errno;
    const int closed = ::close(m_descriptor);
    m_descriptor = -1;
    // A close interrupted by a signal is not counted as a failure.
    if (!failure && closed != 0 && errno != EINTR)
        failure = errno;
    // Something else may have taken the name meanwhile: a special file is still never
    // replaced.
    struct stat status = {};
    // If lstat fails here because the name is gone, that is no obstacle: the rename then simply
    // creates it.
    if (!failure && ::lstat(m_final.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        discard();
        return notRegularProblem(status.st_mode);
    }
    // rename swaps the name in one step, so a reader sees either the old file or the complete new
    // one.
    if (!failure && ::rename(m_temporary.constData(), m_final.constData()) != 0)
        failure = errno;
    if (failure) {
        discard();
        return systemErrorText(failure);
    }
    // The new file now carries the final name, so clearing m_temporary stops discard, run by the
    // destructor, from deleting it.
    m_temporary.clear();
    m_device.close();
    return {};
}

} // namespace commandLine
