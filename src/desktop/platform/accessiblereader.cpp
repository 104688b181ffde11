#include "accessiblereader.h"

#include "accessiblereadermodule.h"
#include "base/modules.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// Loads the module on the first reading and hands every request to the
// reader it makes.
class ModuleAccessibleReader final : public AccessibleReader
{
public:
    void accessible(QPointF point, QObject *context, Done done) override
    {
        if (!m_reader && !m_unavailable) {
            auto *module = qobject_cast<AccessibleReaderModule *>(
                Modules::root("libquivera_atspi.so", "reading text over the accessibility bus"));
            m_reader = module ? module->create() : nullptr;
            m_unavailable = !m_reader;
        }
        if (m_reader) {
            m_reader->accessible(point, context, std::move(done));
            return;
        }
        // A reading that fails answers nothing, on a later turn.
        QMetaObject::invokeMethod(
            &m_home,
            [context = QPointer<QObject>(context), done = std::move(done)] {
                if (context)
                    done(std::nullopt);
            },
            Qt::QueuedConnection);
    }

private:
    QObject m_home;
    std::unique_ptr<AccessibleReader> m_reader;
    bool m_unavailable = false;
};

} // namespace

std::unique_ptr<AccessibleReader> AccessibleReader::create()
{
    return std::make_unique<ModuleAccessibleReader>();
}
