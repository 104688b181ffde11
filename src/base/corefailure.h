#pragma once

#include <QString>

// An error the user sees: a short machine code and the Chinese message shown
// in the status line and in notices. The engine bridge, the engine's own
// error replies and the features all report failures with this one type.
struct CoreFailure
{
    QString code;
    QString message;

    // Failing because the caller's task was cancelled (or overtaken) is
    // silent everywhere: it carries the code every caller already ignores.
    static CoreFailure cancellation() { return {QStringLiteral("cancelled"), QStringLiteral("操作已取消。")}; }
    bool isCancellation() const { return code == QLatin1String("cancelled"); }
    // What the learner is told when this failure kept a study record (an
    // answer, a review, a round's progress) from being stored: the store's
    // own words, which name the cause, or the failure named as an unsaved
    // record. Empty for a cancellation, which is silent.
    QString unsavedRecordText() const
    {
        if (isCancellation())
            return QString();
        if (code == QLatin1String("store"))
            return message;
        return QStringLiteral("学习记录未能保存：") + message;
    }

    friend bool operator==(const CoreFailure &, const CoreFailure &) = default;
};
