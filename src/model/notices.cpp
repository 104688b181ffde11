#include "model/appmodel.h"

#include "model/profilefiles.h"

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

std::optional<QString> AppModel::writeProfile(const J &value, const QString &fileName)
{
    return ::writeProfile(value, fileName, m_env.profile);
}
