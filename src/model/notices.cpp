#include "model/appmodel.h"

#include "base/profilefiles.h"

void AppModel::setNotice(const std::optional<Notice> &value)
{
    assign(m_notice, value, &AppModel::noticeChanged);
    if (m_notice && presentNotice)
        presentNotice();
}

void AppModel::fail(const CoreFailure &failure)
{
    if (failure.isCancellation())
        return;
    setStatus(failure.message);
    setNotice(Notice{.title = QStringLiteral("操作未完成"), .message = failure.message});
}

void AppModel::reportStudyWriteFailure(const std::optional<CoreFailure> &failure)
{
    if (!failure)
        return;
    if (const QString text = failure->unsavedRecordText(); !text.isEmpty())
        setStatus(text);
}

std::optional<QString> AppModel::writeProfile(const J &value, const QString &fileName)
{
    // Through the writer, so a background write of the same file queued
    // earlier cannot land after this one.
    return m_profileWriter->writeNow(fileName, value);
}

void AppModel::saveProfile(const QString &fileName, std::function<J()> content)
{
    // The model keeps its change when the file could not take it; the next
    // write that succeeds stores the whole state again.
    const auto reported = [self = QPointer<AppModel>(this)](const std::optional<QString> &error) {
        if (error && self && self->alive())
            self->setStatus(QStringLiteral("本地资料暂时无法保存。"));
    };
    m_profileWriter->write(fileName, std::move(content), reported);
}

void AppModel::flushProfileWrites()
{
    m_profileWriter->flush();
}
