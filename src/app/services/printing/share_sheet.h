#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// Hands a finished document to the user to send or keep. A desktop has no share sheet of its
// own: the widgets layer installs one (a save dialog); tests install a recording fake.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;

    // `filePath` is the document as written; `fileName` the name proposed to the user.
    virtual QCoro::Task<> shareFile(QString filePath, QString fileName) = 0;
    // The same with a subject and a message to send along (a greeting with a member card). A sheet
    // with no place for them (a save dialog) shares the file alone, which is what this default does.
    virtual QCoro::Task<> shareFile(QString filePath, QString fileName, QString subject, QString text);

    // None until the application installs one.
    static std::shared_ptr<ShareSheet> instance();
    static void setInstance(std::shared_ptr<ShareSheet> sheet);
};
