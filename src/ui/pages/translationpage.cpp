#include "ui/pages/translationpage.h"

#include "model/appmodel.h"
#include "ui/kit/card.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/wordpage.h"
#include "ui/pages/wordrow.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

DropdownOptionList directions()
{
    return {{QStringLiteral("en|zh-CN"), QStringLiteral("英译中")}, {QStringLiteral("zh-CN|en"), QStringLiteral("中译英")}};
}

PageLabel *sectionLabel(const QString &text, QWidget *parent)
{
    return new PageLabel(text, 11, QFont::DemiBold, [] { return Palette::muted(); }, parent);
}

} // namespace

TranslationPage::TranslationPage(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    const auto ink = [] { return Palette::ink(); };
    const auto muted = [] { return Palette::muted(); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(new PageLabel(QStringLiteral("段落翻译"), 23, QFont::DemiBold, ink, this));
    header->addStretch(1);
    m_direction = new QuivPicker(QStringLiteral("翻译方向"), directions(), model.translationDirection(), std::nullopt, 34,
                                 this);
    m_direction->setFixedWidth(104);
    m_direction->setAccessibleName(QStringLiteral("翻译方向"));
    header->addWidget(m_direction);
    m_translate = new StyledButton(QStringLiteral("翻译"), QuivButtonStyle{true, false}, this);
    m_translate->setAccessibleName(QStringLiteral("翻译"));
    header->addWidget(m_translate);
    layout->addLayout(header);

    m_editor = new QPlainTextEdit(this);
    m_editor->setAccessibleName(QStringLiteral("原文"));
    QFont editorFont = m_editor->font();
    editorFont.setPixelSize(15);
    m_editor->setFont(editorFont);
    m_editor->setFixedHeight(140);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(8);
    m_editor->viewport()->setAutoFillBackground(false);
    controlSurface(m_editor);
    noFocusRing(m_editor);
    m_editor->setPlainText(model.translationInput());
    layout->addWidget(m_editor);

    QScrollArea *scroll = verticalScroller(this);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 5, 0);
    columnLayout->setSpacing(14);

    auto *sourceCard = new Card(20, column);
    sourceCard->contentLayout()->setSpacing(12);
    sourceCard->addContent(sectionLabel(QStringLiteral("原文"), sourceCard));
    m_source = new PageLabel(16, QFont::Normal, ink, sourceCard);
    m_source->setWrappingSelectable();
    sourceCard->addContent(m_source);
    columnLayout->addWidget(sourceCard);

    auto *outputCard = new Card(20, column);
    outputCard->contentLayout()->setSpacing(12);
    outputCard->addContent(sectionLabel(QStringLiteral("译文"), outputCard));
    m_output = new PageLabel(16, QFont::Normal, ink, outputCard);
    m_output->setWrappingSelectable();
    outputCard->addContent(m_output);
    m_provider = new PageLabel(11, QFont::Normal, muted, outputCard);
    outputCard->addContent(m_provider);
    columnLayout->addWidget(outputCard);

    auto *keyWordCard = new Card(20, column);
    keyWordCard->contentLayout()->setSpacing(11);
    m_keyWordHeading = new PageLabel(14, QFont::DemiBold, ink, keyWordCard);
    keyWordCard->addContent(m_keyWordHeading);
    auto *rows = new QWidget(keyWordCard);
    m_keyWordRows = new QVBoxLayout(rows);
    m_keyWordRows->setContentsMargins(0, 0, 0, 0);
    m_keyWordRows->setSpacing(5);
    keyWordCard->addContent(rows);
    columnLayout->addWidget(keyWordCard);
    m_keyWordCard = keyWordCard;

    columnLayout->addStretch(1);
    setScrollerContent(scroll, column);
    layout->addWidget(scroll, 1);

    // Links inside this page look their word up from the translation.
    LinkHandler::install(this, [this](const QString &link) {
        if (const std::optional<QString> word = LinkHandler::appSchemeWord(link))
            m_model.lookupFromTranslation(*word);
        else
            LinkHandler::openOutside(link);
    });

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        if (text != m_model.translationInput())
            m_model.setTranslationInput(text);
    });
    connect(&model, &AppModel::translationInputChanged, this, [this] {
        if (m_editor->toPlainText() != m_model.translationInput())
            m_editor->setPlainText(m_model.translationInput());
    });
    connect(m_direction, &QuivPicker::selectionChanged, this, [this](const QVariant &selection) {
        const QString direction = selection.toString();
        if (direction != m_model.translationDirection())
            m_model.setTranslationDirection(direction);
    });
    connect(&model, &AppModel::translationDirectionChanged, this, [this] {
        if (m_direction->selection().toString() != m_model.translationDirection())
            m_direction->setSelection(m_model.translationDirection());
    });
    connect(m_translate, &QAbstractButton::clicked, this, [this] {
        m_model.setLastTranslationSourceLabel(QStringLiteral("段落翻译"));
        m_model.translate();
    });

    for (auto signal : {&AppModel::translatingChanged, &AppModel::translationSourceChanged,
                        &AppModel::translationOutputChanged, &AppModel::translationProviderChanged})
        connect(&model, signal, this, &TranslationPage::refreshResult);
    connect(&model, &AppModel::extractedWordsChanged, this, &TranslationPage::refreshKeyWords);
    refreshResult();
    refreshKeyWords();
}

void TranslationPage::refreshResult()
{
    const bool running = m_model.translating();
    m_translate->setText(running ? QStringLiteral("翻译中…") : QStringLiteral("翻译"));
    m_translate->setEnabled(!running);

    const QString source = m_model.translationSource();
    m_source->setPlainText(source.isEmpty() ? QStringLiteral("在上方输入或粘贴原文。") : source);
    const QString output = m_model.translationOutput();
    m_output->setPlainText(output.isEmpty() && running ? QStringLiteral("翻译中…") : output);
    m_output->setVisible(!m_output->text().isEmpty());
    const QString provider = m_model.translationProvider();
    m_provider->setPlainText(QStringLiteral("翻译来源 ") + provider);
    m_provider->setVisible(!output.isEmpty() && !provider.isEmpty());
}

void TranslationPage::refreshKeyWords()
{
    while (QLayoutItem *item = m_keyWordRows->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // A row's own click can replace the list.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    const J::Array words = m_model.extractedWords();
    m_keyWordCard->setVisible(!words.isEmpty());
    m_keyWordHeading->setPlainText(QStringLiteral("重点生词 · 共 ") + QString::number(words.size())
                                   + QStringLiteral(" 个"));
    for (const J &entry : words) {
        const QString word = entry.wordText();
        auto *row = new WordRow(word, WordPage::phoneticText(entry["phonetic"].text()), false, entry["meaning"].text(),
                                m_keyWordRows->parentWidget());
        connect(row, &QAbstractButton::clicked, this, [this, word] { m_model.lookupFromTranslation(word); });
        m_keyWordRows->addWidget(row);
    }
}
