/*
 * Stands in for the real text recogniser, so that its module is loaded only when recognition or
 * preparation is first asked for. Requests pass straight through once load() succeeds; otherwise
 * recognize() answers with a failure.
 */
#include "textrecognizer.h"

#include "base/modules.h"
#include "textrecognizermodule.h"

#include <QPointer>

namespace {

const char *const moduleFile = "libquivera_ocr.so";

// Loads the module on the first recognition and hands every request to the
// recogniser it makes.
class ModuleTextRecognizer final : public TextRecognizer
{
public:
    void recognize(QImage image, QRectF crop, std::optional<QPointF> pointer, Languages languages, QObject *context,
                   Done done) override
    {
        if (load()) {
            m_recognizer->recognize(std::move(image), crop, pointer, languages, context, std::move(done));
            return;
        }
        // Answered on a later turn, as a recognition would be.
        QMetaObject::invokeMethod(
            &m_home,
            [context = QPointer<QObject>(context), done = std::move(done)] {
                // Checked when the queued call runs, as the context may have been destroyed since
                // the request.
                if (context)
                    done(CoreFailure{QStringLiteral("recognize"),
                                     QStringLiteral("未能启动文字识别：文字识别组件缺失，请重新安装奎薇查词。")});
            },
            Qt::QueuedConnection);
    }

    void prepare(Languages languages) override
    {
        // A missing module passes silently here; recognize() is what reports it.
        if (load())
            m_recognizer->prepare(languages);
    }

private:
    // Tries only once: a failure sets m_unavailable, and later calls return false without looking
    // again.
    bool load()
    {
        if (!m_recognizer && !m_unavailable) {
            auto *module = qobject_cast<TextRecognizerModule *>(Modules::root(moduleFile, "text recognition"));
            m_recognizer = module ? module->create() : nullptr;
            m_unavailable = !m_recognizer;
        }
        return m_recognizer != nullptr;
    }

    // Target of the queued failure answers; those still waiting are dropped when it is destroyed.
    QObject m_home;
    std::unique_ptr<TextRecognizer> m_recognizer;
    bool m_unavailable = false;
};

} // namespace

std::unique_ptr<TextRecognizer> TextRecognizer::create()
{
    return std::make_unique<ModuleTextRecognizer>();
}
