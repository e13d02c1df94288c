// The repeated test's CSV file as the command line writes it: the file the user named is
// replaced only by a complete new one, and a file that is not a regular one never.
#pragma once

#include <QIODevice>
#include <QString>

namespace commandLine {

// Why a system call failed, for errno `code`, as a Japanese sentence.
QString systemErrorText(int code);

// A device over a file descriptor that remembers the first failed write's errno.
class DescriptorDevice final : public QIODevice {
public:
    explicit DescriptorDevice(int descriptor = -1) : m_descriptor(descriptor) {}
    void setDescriptor(int descriptor) { m_descriptor = descriptor; }
    int failure() const { return m_failure; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_descriptor;
    int m_failure = 0;
};

// Writing goes to a new file beside the named one, which takes its place only at commit.
// A symbolic link is followed: the file it names is replaced and the link stays, as a
// shell's redirection or an editor writes through it.
class CsvFile {
public:
    explicit CsvFile(const QString &path);
    ~CsvFile();
    CsvFile(const CsvFile &) = delete;
    CsvFile &operator=(const CsvFile &) = delete;

    // Checks the path and makes the new file: empty when writing may begin, else why not.
    QString open();
    QIODevice &device() { return m_device; }
    // Why the latest write to device() failed.
    QString writeProblem() const;
    // Writes the new file through to the disk and puts it in the named one's place: empty
    // when done, else why not; the named file is then as it was.
    QString commit();

private:
    void discard();

    QString m_path;
    QByteArray m_final;     // the file to replace, symbolic links followed
    QByteArray m_temporary; // the new file while it is written
    int m_descriptor = -1;
    bool m_existed = false;
    unsigned m_mode = 0;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    DescriptorDevice m_device;
};

} // namespace commandLine
