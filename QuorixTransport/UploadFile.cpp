#include "UploadFile.h"

#include <QFileInfo>

std::shared_ptr<UploadFile> UploadFile::open(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    std::shared_ptr<UploadFile> upload(new UploadFile(path));
    if (!upload->file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    // The size of the opened handle (fstat), not of whatever the path names later.
    upload->size_ = upload->file_.size();
    if (upload->size_ < 0)
        return nullptr;
    return upload;
}
