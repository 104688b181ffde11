#pragma once

#include "base/corefailure.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AppModel;

// Bookmarking from the hover card and the quick-lookup bar: the cloud word
// book a word goes to, whether it is there or on its way, and the save.
// A thin layer over the model's word-book operations, so both windows ask
// one place.
struct HoverBookmarkTarget
{
    qint64 account = 0; // the model's account version
    QString id;
    QString title;

    friend bool operator==(const HoverBookmarkTarget &, const HoverBookmarkTarget &) = default;
};

struct HoverBookmarkStatus
{
    bool saved = false;
    bool pending = false;
};

namespace HoverBookmarks {

// Logged in with a selected word book: that book; otherwise none.
std::optional<HoverBookmarkTarget> target(const AppModel &model);
HoverBookmarkStatus status(const AppModel &model, const QString &word, const HoverBookmarkTarget &target);
// The hint for the bookmark row: where the word goes, or why it cannot.
QString hint(const AppModel &model, const std::optional<HoverBookmarkTarget> &target);

using SaveDone = std::function<void(const std::optional<CoreFailure> &failure)>;
// Adds `word` to the target's book. Fails with "云词本已切换，请重试" when
// the selected book or account changed since the target was read.
void save(AppModel &model, const QString &word, const HoverBookmarkTarget &target, SaveDone done = {});

// Emits changed() whenever a save starts or ends (the pending state).
QObject *notifier();

} // namespace HoverBookmarks
