// What a file dialog lists, in Russian whatever the system's locale: Qt's own listing names a folder
// "Folder", a file of no known kind "unknown" and sizes in "KiB", which its Russian translation leaves
// as they are. This proxy over the dialog's model says "Папка", "Файл DB" and "12,5 КБ" instead.
#pragma once

#include <QIdentityProxyModel>

namespace darni::app {

class RussianFileListing : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The listing's columns, as Qt's file system model orders them.
    static constexpr int kSizeColumn = 1;
    static constexpr int kKindColumn = 2;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A file's size as a person reads it: bytes, then КБ, МБ, ГБ, ТБ by 1024, one decimal.
    static QString sizeText(qint64 bytes);
};

} // namespace darni::app
