#include "ui/pages/wordpage.h"

#include "model/appmodel.h"
#include "model/tour.h"
#include "ui/kit/card.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tourtargets.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/pagelabel.h"

#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int titleSize = 34;
constexpr int compactTitleSize = 29;
constexpr int cardPadding = 22;
constexpr int compactCardPadding = 16;

const QHash<QString, QString> &tagNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("zk"), QStringLiteral("中考")},     {QStringLiteral("gk"), QStringLiteral("高考")},
        {QStringLiteral("cet4"), QStringLiteral("CET-4")},  {QStringLiteral("cet6"), QStringLiteral("CET-6")},
        {QStringLiteral("ky"), QStringLiteral("考研")},     {QStringLiteral("toefl"), QStringLiteral("TOEFL")},
        {QStringLiteral("ielts"), QStringLiteral("IELTS")}, {QStringLiteral("gre"), QStringLiteral("GRE")},
    };
    return names;
}

std::optional<qint64> decimalInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The soft box around the spelling suggestions.
class SuggestionBox final : public QWidget
{
public:
    explicit SuggestionBox(QWidget *parent) : QWidget(parent) { Palette::watch(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Palette::wash();
        fill.setAlphaF(fill.alphaF() * 0.7);
        QColor border = Palette::accent();
        border.setAlphaF(0.28);
        const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        painter.setPen(QPen(border, 0.8));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 9, 9);
    }
};

} // namespace

WordPage::WordPage(AppModel &model, bool compact, QWidget *parent) : QWidget(parent), m_model(model), m_compact(compact)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = verticalScroller(this);
    m_scroll->setAccessibleName(QStringLiteral("单词释义"));
    TourTargets::mark(m_scroll, TourTarget::wordViewport);
    outer->addWidget(m_scroll);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 5, 0);
    m_card = new Card(compact ? compactCardPadding : cardPadding, column);
    columnLayout->addWidget(m_card);
    columnLayout->addStretch(1);
    setScrollerContent(m_scroll, column);

    const auto muted = [] { return Palette::muted(); };
    const auto ink = [] { return Palette::ink(); };
    const auto deep = [] { return Palette::deep(); };

    m_title = new PageLabel(compact ? compactTitleSize : titleSize, QFont::Bold, ink, m_card);
    m_title->setWrappingSelectable();
    m_card->addContent(m_title);

    m_phonetic = new PageLabel(14, QFont::Normal, muted, m_card);
    m_phonetic->setWrappingSelectable();
    m_phonetic->setContentsMargins(0, 6, 0, 7);
    m_card->addContent(m_phonetic);

    m_tags = new PageLabel(11, QFont::DemiBold, deep, m_card);
    m_tags->setWrappingSelectable();
    m_card->addContent(m_tags);

    m_suggestionBox = new SuggestionBox(m_card);
    auto *suggestionLayout = new QVBoxLayout(m_suggestionBox);
    suggestionLayout->setContentsMargins(10, 10, 10, 10);
    suggestionLayout->setSpacing(6);
    auto *suggestionHeading =
        new PageLabel(QStringLiteral("未找到精确匹配，你是不是要查："), 12, QFont::DemiBold, deep, m_suggestionBox);
    suggestionHeading->setWordWrap(true);
    suggestionLayout->addWidget(suggestionHeading);
    m_suggestionButtons = new QWidget(m_suggestionBox);
    new MorphemeFlowLayout({6, 5, false, 0}, m_suggestionButtons);
    m_suggestionButtons->setAccessibleName(QStringLiteral("拼写建议"));
    suggestionLayout->addWidget(m_suggestionButtons);
    auto *suggestionSpacing = new QWidget(m_card);
    auto *spacingLayout = new QVBoxLayout(suggestionSpacing);
    spacingLayout->setContentsMargins(0, 8, 0, 0);
    spacingLayout->addWidget(m_suggestionBox);
    m_card->addContent(suggestionSpacing);
    m_suggestionBox = suggestionSpacing;

    auto *rule = new QWidget(m_card);
    auto *ruleLayout = new QVBoxLayout(rule);
    ruleLayout->setContentsMargins(0, 12, 0, 12);
    ruleLayout->addWidget(new PageRule(rule));
    m_card->addContent(rule);

    auto *definitionHeading = new PageLabel(QStringLiteral("中文释义"), 11, QFont::DemiBold, muted, m_card);
    definitionHeading->setContentsMargins(0, 0, 0, 4);
    m_card->addContent(definitionHeading);
    m_definition = new PageLabel(16, QFont::Normal, ink, m_card);
    m_definition->setWrappingSelectable();
    m_card->addContent(m_definition);

    m_recall = new QWidget(m_card);
    auto *recallLayout = new QVBoxLayout(m_recall);
    recallLayout->setContentsMargins(0, 0, 0, 0);
    recallLayout->setSpacing(10);
    auto *recallHint = new PageLabel(QStringLiteral("先在脑海里想一想它的释义或用法，准备好了再查看答案。"), 13,
                                     QFont::Normal, muted, m_recall);
    recallHint->setWrappingSelectable();
    recallLayout->addWidget(recallHint);
    auto *reveal = new StyledButton(QStringLiteral("查看释义"), QuivButtonStyle{true, false}, m_recall);
    reveal->setAccessibleName(reveal->text());
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        m_model.stopRecallMode();
        m_model.setStatus(QStringLiteral("已揭晓释义。"));
    });
    recallLayout->addWidget(reveal, 0, Qt::AlignLeft);
    m_card->addContent(m_recall);

    m_english = new QWidget(m_card);
    auto *englishLayout = new QVBoxLayout(m_english);
    englishLayout->setContentsMargins(0, 16, 0, 0);
    englishLayout->setSpacing(4);
    englishLayout->addWidget(new PageLabel(QStringLiteral("英文释义"), 11, QFont::DemiBold, muted, m_english));
    m_englishText = new PageLabel(13, QFont::Normal, muted, m_english);
    m_englishText->setWrappingSelectable();
    englishLayout->addWidget(m_englishText);
    m_card->addContent(m_english);

    for (auto signal : {&AppModel::wordChanged, &AppModel::entryChanged, &AppModel::spellingSuggestionsChanged,
                        &AppModel::definitionLoadingChanged, &AppModel::onlineDefinitionChanged,
                        &AppModel::recallModeChanged})
        connect(&model, signal, this, &WordPage::refresh);
    refresh();
}

void WordPage::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_card->setPadding(compact ? compactCardPadding : cardPadding);
    QFont font = m_title->font();
    font.setPixelSize(compact ? compactTitleSize : titleSize);
    m_title->setFont(font);
}

QString WordPage::phoneticText(const QString &phonetic)
{
    const QString trimmed = phonetic.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.size() >= 2 && trimmed.startsWith(u'/') && trimmed.endsWith(u'/'))
        return trimmed;
    return u'/' + trimmed + u'/';
}

QStringList WordPage::tagList(const J &entry)
{
    QStringList tags;
    for (const QString &code : entry["tag"].text().split(u' ', Qt::SkipEmptyParts))
        tags.append(tagNames().value(code, code.toUpper()));
    if (entry["oxford"].text() == QStringLiteral("1"))
        tags.append(QStringLiteral("核心词汇"));
    if (const std::optional<qint64> stars = decimalInteger(entry["collins"].text()); stars && *stars > 0)
        tags.append(QString(int(std::min<qint64>(*stars, 5)), QChar(u'★')));
    return tags;
}

QString WordPage::dictionaryText(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return result;
}

QString WordPage::definitionText(const QString &word, const J &entry, bool definitionLoading,
                                 const J &onlineDefinition)
{
    if (word.isEmpty())
        return QStringLiteral("在左侧输入英文或中文查词。");
    const QString local = dictionaryText(entry["translation"].text());
    if (!local.trimmed().isEmpty())
        return local;
    if (definitionLoading)
        return QStringLiteral("正在查找释义…");
    if (const QString online = onlineDefinition["meaning"].text(); !online.isEmpty())
        return online;
    return QStringLiteral("暂无释义。");
}

void WordPage::refresh()
{
    const QString word = m_model.word();
    const J entry = m_model.entry();

    m_title->setPlainText(word.isEmpty() ? QStringLiteral("查词") : word);
    const QString phonetic = phoneticText(entry["phonetic"].text());
    m_phonetic->setPlainText(!phonetic.isEmpty() ? phonetic
                             : word.isEmpty()    ? QStringLiteral("你的桌面英汉词典")
                                                 : QString());
    m_phonetic->setVisible(!m_phonetic->text().isEmpty());
    const QStringList tags = tagList(entry);
    m_tags->setPlainText(tags.join(QStringLiteral("  ·  ")));
    m_tags->setVisible(!tags.isEmpty());

    refreshSuggestions();

    const bool recalling = m_model.recallMode();
    m_recall->setVisible(recalling);
    m_definition->setVisible(!recalling);
    m_definition->setPlainText(
        definitionText(word, entry, m_model.definitionLoading(), m_model.onlineDefinition()));
    const QString english = dictionaryText(entry["definition"].text()).trimmed();
    m_englishText->setPlainText(english);
    m_english->setVisible(!recalling && !english.isEmpty());
    // The welcome is not worth selecting; an entry is.
    for (PageLabel *label : {m_title, m_phonetic, m_tags, m_definition, m_englishText})
        label->setSelectable(!word.isEmpty());

    if (word != m_shownWord) {
        m_shownWord = word;
        m_scroll->verticalScrollBar()->setValue(0);
    }
}

void WordPage::refreshSuggestions()
{
    const bool noDefinition = m_model.entry()["translation"].text().trimmed().isEmpty();
    const QStringList suggestions = noDefinition ? m_model.spellingSuggestions() : QStringList();
    m_suggestionBox->setVisible(!suggestions.isEmpty());
    if (suggestions == m_shownSuggestions)
        return;
    m_shownSuggestions = suggestions;

    QLayout *flow = m_suggestionButtons->layout();
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &suggestion : suggestions) {
        auto *button = new StyledButton(suggestion, PillButtonStyle{true}, m_suggestionButtons);
        button->setAccessibleName(suggestion);
        // A word link like any other, so the main view's handler looks it up.
        connect(button, &QAbstractButton::clicked, button,
                [button, suggestion] { LinkHandler::open(button, LinkedText::wordLink(suggestion)); });
        flow->addWidget(button);
    }
}
