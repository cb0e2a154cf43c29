#pragma once

#include <QFile>
#include <QString>

#include <memory>

// A local file opened once for upload. Its size is taken from the open handle, and every upload
// sends exactly that many bytes from that handle, from its start: a file that changes on disk
// between the size check and a (repeated) upload can never send other bytes than were declared.
class UploadFile
{
public:
    // None when the file cannot be opened for reading or its size cannot be read.
    static std::shared_ptr<UploadFile> open(const QString &path);

    qint64 size() const { return size_; }
    QFile &file() { return file_; }

private:
    explicit UploadFile(const QString &path) : file_(path) {}

    QFile file_;
    qint64 size_ = 0;
};
