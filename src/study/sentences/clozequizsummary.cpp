/*
 * Builds the end-of-round transcript once, from the session it is handed: a result panel first,
 * then one row for each wrong answer kept. The widget reads its numbers and texts during
 * construction and does not listen to the session's changed signal, so a later state, such as a
 * rebuild under way, shows only in a newly built widget. Control runs the other way through the
 * buttons, which call the session's retryWrong, newRound and exit directly, while the word button
 * in a row starts a lookup through the session's model.
 */
#include "study/sentences/clozequizsummary.h"

#include "study/sentences/clozequestioncard.h"
#include "study/sentences/clozequizsession.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QColor ClozeQuizSummary::accuracyColour(int percent)
{
    // The limits are tested from the top down, so 79 fails here but passes the next test, and 59
    // falls through to the last colour.
    if (percent >= 80)
        return QColor::fromRgbF(0.06f, 0.65f, 0.43f);
    if (percent >= 60)
        return Palette::deep();
    return QColor::fromRgbF(0.85f, 0.47f, 0.03f);
}

ClozeQuizSummary::ClozeQuizSummary(ClozeQuizSession &session, QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("本轮成绩单"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(14);

    auto *result = new StudyPanel(Qt::Vertical, 12, &Palette::canvas, &Palette::border, 0.9, QMargins(22, 22, 22, 22),
                                    10, this);
    result->setAccessibleName(QStringLiteral("自测结果"));
    const int percent = session.accuracyPercent();
    // The label takes its colour as a function that may run after this constructor has returned,
    // so the percentage is captured by value.
    auto *accuracy = new TintedLabel(QString::number(percent) + QStringLiteral("%"), 38, QFont::Bold,
                                     [percent] { return accuracyColour(percent); }, result);
    result->box()->addWidget(accuracy, 0, Qt::AlignHCenter);
    // Each arg() fills the lowest-numbered marker still left, so the three calls must stay in the
    // order total, right, wrong.
    result->box()->addWidget(new TintedLabel(QStringLiteral("共完成 %1 道四选一语境填空 · 答对 %2 题 · 答错 %3 题")
                                                 .arg(session.questions().size())
                                                 .arg(session.correctCount())
                                                 .arg(session.wrongCount()),
                                             13, QFont::Normal, &Palette::ink, result),
                             0, Qt::AlignHCenter);
    result->box()->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // While a round is being made, retry and new round both carry the busy text and are disabled;
    // going back stays possible.
    const bool rebuilding = session.rebuilding();
    const QString busy = QStringLiteral("正在出题…");
    const qsizetype wrong = session.wrongRecords().size();
    // Decided by the records kept, not by wrongCount(), because the rows below are drawn from
    // these same records.
    if (wrong > 0) {
        auto *retry = new StyledButton(rebuilding ? busy : QStringLiteral("重练错题 (%1)").arg(wrong),
                                       QuivButtonStyle{true, false}, result);
        retry->setEnabled(!rebuilding);
        connect(retry, &QAbstractButton::clicked, &session, &ClozeQuizSession::retryWrong);
        buttons->addWidget(retry);
    }
    auto *again = new StyledButton(rebuilding ? busy : QStringLiteral("再来一轮"), PillButtonStyle{false}, result);
    again->setEnabled(!rebuilding);
    connect(again, &QAbstractButton::clicked, &session, &ClozeQuizSession::newRound);
    buttons->addWidget(again);
    auto *back = new StyledButton(QStringLiteral("返回例句列表"), QuivButtonStyle{false, true}, result);
    connect(back, &QAbstractButton::clicked, &session, &ClozeQuizSession::exit);
    buttons->addWidget(back);
    buttons->addStretch(1);
    result->box()->addLayout(buttons);
    layout->addWidget(result);

    // Extra height of the scroll area stays below the transcript.
    if (wrong == 0) {
        layout->addStretch(1);
        return;
    }
    layout->addWidget(
        new TintedLabel(QStringLiteral("本轮错题回顾（%1 题）").arg(wrong), 13.5, QFont::DemiBold, &Palette::ink, this));
    AppModel &model = session.model();
    for (const ClozeAnswer &answer : session.wrongRecords()) {
        auto *row = new StudyPanel(Qt::Vertical, 10, &Palette::canvas, &Palette::border, 0.85, QMargins(13, 13, 13, 13),
                                     6, this);
        const QString word = answer.question["answerBaseWord"].text();
        row->setAccessibleName(QStringLiteral("错题：") + word);
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        auto *lookup = new StyledButton(word, PillButtonStyle{true}, row);
        lookup->setToolTip(QStringLiteral("点击查词「") + word + QStringLiteral("」"));
        // The word is local to the loop and therefore copied. The model capture refers to the
        // AppModel itself, not to the local name, so it stays valid after the constructor as long
        // as the model outlives the row.
        connect(lookup, &QAbstractButton::clicked, row, [&model, word] { lookUpFromQuiz(model, word); });
        line->addWidget(lookup);
        line->addWidget(kindPill(QStringLiteral("正解：") + answer.question["answerDisplay"].text(),
                                 QStringLiteral("正确答案"), row));
        line->addWidget(kindPill(QStringLiteral("误选：") + answer.option["displayText"].text(),
                                 QStringLiteral("你的选择"), row));
        line->addStretch(1);
        row->box()->addLayout(line);
        auto *sentence = new TintedLabel(answer.question["fullSentence"].text(), 13.5, QFont::Normal, &Palette::ink, row);
        sentence->setWrapping();
        row->box()->addWidget(sentence);
        const QString translation = answer.question["translation"].text();
        // Trimming serves the test only: a translation of nothing but spaces gets no label, and
        // any other is shown as stored.
        if (!translation.trimmed().isEmpty()) {
            auto *shown = new TintedLabel(translation, 12, QFont::Normal, &Palette::muted, row);
            shown->setWrapping();
            row->box()->addWidget(shown);
        }
        layout->addWidget(row);
    }
    layout->addStretch(1);
}
