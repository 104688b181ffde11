#include "tesseractplugin.h"

#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

const char *languageCode(TextRecognizer::Languages languages)
{
    return languages == TextRecognizer::Languages::English ? "eng" : "eng+chi_sim";
}

bool isHan(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// One recognised line: its text with a box (in image pixels) per UTF-16 unit;
// the spaces between words have none.
struct Line
{
    QString text;
    QList<QRect> boxes;
    // The confidence of the recogniser's word each unit belongs to.
    QList<float> wordConfidences;
    float confidence = 0;
};

QList<Line> readLines(tesseract::TessBaseAPI &api)
{
    QList<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_SYMBOL))
        return lines;
    bool more = true;
    while (more) {
        Line line;
        line.confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
        float wordConfidence = 0;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_WORD))
                wordConfidence = it->Confidence(tesseract::RIL_WORD) / 100.0f;
            std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            if (symbol) {
                const QString text = QString::fromUtf8(symbol.get());
                if (it->IsAtBeginningOf(tesseract::RIL_WORD) && !line.text.isEmpty() && !text.isEmpty()
                    && !(isHan(line.text.back()) && isHan(text.front()))) {
                    line.text += QLatin1Char(' ');
                    line.boxes.append(QRect());
                    line.wordConfidences.append(0);
                }
                int left = 0, top = 0, right = 0, bottom = 0;
                QRect box;
                if (it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
                    box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
                line.text += text;
                for (int i = 0; i < text.size(); ++i) {
                    line.boxes.append(box);
                    line.wordConfidences.append(wordConfidence);
                }
            }
            more = it->Next(tesseract::RIL_SYMBOL);
        } while (more && !it->IsAtBeginningOf(tesseract::RIL_TEXTLINE));
        line.text = line.text.trimmed().isEmpty() ? QString() : line.text;
        if (!line.text.isEmpty())
            lines.append(std::move(line));
    }
    return lines;
}

} // namespace

namespace TesseractText {

// Recognises on the calling thread with `api` (already initialised).
Recognition run(tesseract::TessBaseAPI &api, const QImage &image, const QRectF &crop, bool words)
{
    Recognition result;
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return result;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api.SetSourceResolution(192);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return result;
    }
    const QList<Line> lines = readLines(api);
    api.Clear();

    QStringList taken;
    int length = 0;
    const qreal sx = crop.width() / grey.width();
    const qreal sy = crop.height() / grey.height();
    for (const Line &line : lines) {
        if (line.confidence >= TextRecognizer::lineConfidence && length < ScreenText::maxTextLength) {
            taken.append(line.text);
            length += int(line.text.size()) + 1;
        }
        if (!words)
            continue;
        // A hover strip often cuts through a neighbouring line or a frame,
        // whose junk lowers the whole line's score; so each of tesseract's
        // words is judged by its own confidence.
        auto matches = ScreenText::wordPattern().globalMatch(line.text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            QRect box;
            float confidence = 1;
            for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i) {
                box = box.united(line.boxes.at(i));
                confidence = std::min(confidence, line.wordConfidences.at(i));
            }
            if (box.isEmpty() || confidence < TextRecognizer::wordConfidence)
                continue;
            const QRectF screen(crop.x() + box.x() * sx, crop.y() + box.y() * sy, box.width() * sx, box.height() * sy);
            result.words.append(ScreenWord{match.captured(), screen, confidence});
        }
    }
    result.text = ScreenText::capped(taken.join(QLatin1Char('\n')));
    return result;
}

// A recogniser for `languages`, or null when its data is missing.
std::unique_ptr<tesseract::TessBaseAPI> open(TextRecognizer::Languages languages)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    std::vector<std::string> names;
    std::vector<std::string> values;
    names.emplace_back("debug_file");
    values.emplace_back("/dev/null");
    if (languages == TextRecognizer::Languages::English) {
        // Hover reading reads single words as shown: no dictionary guessing.
        names.emplace_back("load_system_dawg");
        values.emplace_back("0");
        names.emplace_back("load_freq_dawg");
        values.emplace_back("0");
    }
    if (api->Init(nullptr, languageCode(languages), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    api->SetPageSegMode(languages == TextRecognizer::Languages::English ? tesseract::PSM_SINGLE_BLOCK
                                                                         : tesseract::PSM_AUTO);
    return api;
}

} // namespace TesseractText

namespace {

// Owns the recognisers; lives on the worker thread and is its only user.
// Answers go to `home`, an object on the requesting thread, which checks the
// caller's context there (a context may only be looked at on its thread).
class Worker final : public QObject
{
public:
    void recognize(const QImage &image, const QRectF &crop, bool words, TextRecognizer::Languages languages,
                   QObject *home, QPointer<QObject> context, TextRecognizer::Done done)
    {
        tesseract::TessBaseAPI *api = prepare(languages);
        TextRecognizer::Result result = api ? TextRecognizer::Result(TesseractText::run(*api, image, crop, words))
                                            : TextRecognizer::Result(CoreFailure{QStringLiteral("recognize"),
                                                  QStringLiteral("未能启动文字识别，请确认已安装 tesseract 的语言数据。")});
        QMetaObject::invokeMethod(
            home,
            [context, done = std::move(done), result = std::move(result)] {
                if (context)
                    done(result);
            },
            Qt::QueuedConnection);
    }
    // The recogniser for `languages`, made on first use and kept; null when
    // its data is missing.
    tesseract::TessBaseAPI *prepare(TextRecognizer::Languages languages)
    {
        if (!m_oneThread) {
            // tesseract's OpenMP loops ask for a fixed number of threads; on a
            // busy desktop their spinning workers turn a 40 ms recognition
            // into seconds, and one short strip gains nothing from them. No
            // parallel region of this thread starts a team (other threads
            // of the process keep their own setting). OpenMP is already
            // loaded at start (Qt's hashing links it), so OMP_THREAD_LIMIT
            // set now would not be read.
            omp_set_max_active_levels(0);
            m_oneThread = true;
        }
        auto &api = m_apis[languages];
        if (!api)
            api = TesseractText::open(languages);
        return api.get();
    }
    void clear() { m_apis.clear(); }

private:
    std::map<TextRecognizer::Languages, std::unique_ptr<tesseract::TessBaseAPI>> m_apis;
    bool m_oneThread = false;
};

class TesseractRecognizer final : public TextRecognizer
{
public:
    TesseractRecognizer()
    {
        m_thread.setObjectName(QStringLiteral("Quivera text recognition"));
        m_worker.moveToThread(&m_thread);
        m_thread.start();
    }
    ~TesseractRecognizer() override
    {
        // The worker's recognisers are freed on its own thread.
        QMetaObject::invokeMethod(&m_worker, [this] { m_worker.clear(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    void recognize(QImage image, QRectF crop, std::optional<QPointF> pointer, Languages languages, QObject *context,
                   Done done) override
    {
        QPointer<QObject> guard(context);
        const bool words = pointer.has_value();
        QMetaObject::invokeMethod(
            &m_worker,
            [this, image = std::move(image), crop, words, languages, guard, done = std::move(done)]() mutable {
                m_worker.recognize(image, crop, words, languages, &m_home, guard, std::move(done));
            },
            Qt::QueuedConnection);
    }

    void prepare(Languages languages) override
    {
        QMetaObject::invokeMethod(&m_worker, [this, languages] { m_worker.prepare(languages); }, Qt::QueuedConnection);
    }

private:
    QObject m_home;
    QThread m_thread;
    Worker m_worker;
};

} // namespace

std::unique_ptr<TextRecognizer> TesseractPlugin::create()
{
    return std::make_unique<TesseractRecognizer>();
}
