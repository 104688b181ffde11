#pragma once

#include <QColor>
#include <QWidget>

class ClozeQuizSession;

// The transcript at the end of a round: the accuracy, the totals, the
// buttons for a retry of the wrong answers, a new round and going back, and
// one row per wrong answer with its sentence.
class ClozeQuizSummary final : public QWidget
{
    Q_OBJECT
public:
    explicit ClozeQuizSummary(ClozeQuizSession &session, QWidget *parent = nullptr);

    // The accuracy's colour: green from 80, the deep colour from 60, amber below.
    static QColor accuracyColour(int percent);
};
