#pragma once

#include "model/appmodel.h"

#include <QString>

#include <optional>

// Bookmarking from the hover card and the quick-lookup bar: the cloud word
// book a word goes to, whether it is there or on its way, and the save, as
// the model keeps them, plus the hint both windows show.
using HoverBookmarkTarget = AppModel::HoverBookmarkTarget;
using HoverBookmarkStatus = AppModel::HoverBookmarkStatus;

namespace HoverBookmarks {

// Logged in with a selected word book: that book; otherwise none.
inline std::optional<HoverBookmarkTarget> target(const AppModel &model)
{
    return model.hoverBookmarkTarget();
}

inline HoverBookmarkStatus status(const AppModel &model, const QString &word, const HoverBookmarkTarget &target)
{
    return model.hoverBookmarkStatus(word, target);
}

// The hint for the bookmark row: where the word goes, or why it cannot.
QString hint(const AppModel &model, const std::optional<HoverBookmarkTarget> &target);

// Adds `word` to the target's book. Fails with "云词本已切换，请重试" when
// the selected book or account changed since the target was read.
inline void save(AppModel &model, const QString &word, const HoverBookmarkTarget &target,
                 AppModel::FailureDone done = {})
{
    model.saveHoverBookmark(word, target, std::move(done));
}

} // namespace HoverBookmarks
