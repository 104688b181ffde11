#include "model/appmodel.h"

// Speech: one utterance at a time, fetched from the engine as Base64 audio
// and played from memory.

namespace {

const QString unavailable = QStringLiteral("在线语音暂不可用，请稍后重试。");

// Strict Base64: the standard alphabet with padding, nothing else; empty
// when the text is anything else. Qt's strict decoding refuses every other
// character (a character beyond Latin-1 arrives as '?'); only the padding
// it would let go missing needs checking here.
QByteArray decodeAudio(const QString &text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return {};
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

void AppModel::speak(EnglishAccent accent)
{
    if (m_page != ViewLocation::Page::word || m_word.isEmpty())
        return;
    playSpeech(m_word, accent, std::nullopt, true, false);
}

void AppModel::speakWord(const QString &word, EnglishAccent accent)
{
    const QString text = word.trimmed();
    if (text.isEmpty())
        return;
    playSpeech(text, accent, std::nullopt, false, false);
}

void AppModel::speakExample(int index)
{
    if (m_page != ViewLocation::Page::word || index < 0 || index >= m_examples.size())
        return;
    if (m_loadingExampleIndex == index)
        return;
    const QString text = m_examples.at(index)["english"].text();
    if (text.trimmed().isEmpty())
        return;
    playSpeech(text, EnglishAccent::american, index, true, false);
}

void AppModel::speakSentence(const QString &text)
{
    const QString sentence = text.trimmed();
    if (sentence.isEmpty())
        return;
    playSpeech(sentence, EnglishAccent::american, std::nullopt, true, true);
}

void AppModel::stopPronunciation()
{
    m_pronunciationTask.cancel();
    m_pronunciationTask = CancelToken();
    if (m_loadingExampleIndex)
        setLoadingExampleIndex(std::nullopt);
    if (AudioPlayer *player = std::exchange(m_pronunciationPlayer, nullptr))
        player->stop();
}

void AppModel::playSpeech(const QString &text, EnglishAccent accent, std::optional<int> exampleIndex,
                          bool requireWordPage, bool isSentenceOverride)
{
    stopPronunciation();
    setLoadingExampleIndex(exampleIndex);
    const qint64 version = m_wordVersion;

    const bool sentence = isSentenceOverride || exampleIndex.has_value();
    QString method;
    J::Object params;
    quint64 timeout = 0;
    QString label;
    if (sentence) {
        method = QStringLiteral("examples.pronunciation");
        params = {{QStringLiteral("text"), text}};
        timeout = 19;
        label = QStringLiteral("例句");
        setStatus(QStringLiteral("正在加载例句语音…"));
    } else {
        method = QStringLiteral("pronunciation");
        params = {{QStringLiteral("word"), text}, {QStringLiteral("accent"), accent.text()}};
        timeout = 7;
        label = accent == EnglishAccent::british ? QStringLiteral("英音") : QStringLiteral("美音");
        setStatus(QStringLiteral("正在加载发音…"));
    }

    const CancelToken task = restart(m_pronunciationTask);
    send(method, std::move(params), timeout, task,
         [this, task, version, requireWordPage, label](const J &reply, const std::optional<CoreFailure> &failure) {
             if (task.isCancelled())
                 return;
             m_pronunciationTask = CancelToken();
             setLoadingExampleIndex(std::nullopt);
             // What belongs to the word page is dropped once the user moved on.
             if (requireWordPage && (m_page != ViewLocation::Page::word || m_wordVersion != version))
                 return;
             if (failure) {
                 setStatus(unavailable);
                 return;
             }
             const QByteArray audio = decodeAudio(reply["audio"].text());
             AudioPlayer *player = m_env.audio;
             if (audio.isEmpty() || !player || !player->play(audio)) {
                 setStatus(unavailable);
                 return;
             }
             m_pronunciationPlayer = player;
             connect(player, &AudioPlayer::failed, this, &AppModel::playbackFailed, Qt::UniqueConnection);
             setStatus(QStringLiteral("正在播放%1。").arg(label));
         });
}

void AppModel::playbackFailed()
{
    // Only the utterance still held can fail; a stopped one emits nothing.
    if (!m_pronunciationPlayer)
        return;
    m_pronunciationPlayer = nullptr;
    setStatus(unavailable);
}
