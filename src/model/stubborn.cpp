#include "model/appmodel.h"

#include "base/preferences.h"

#include <QRandomGenerator>

#include <algorithm>

// The stubborn-word list as the titlebar reads it. Fetching and caching the
// list come with the flash-card subsystem; until then the list stays empty.

QString AppModel::stubbornCurrent() const
{
    if (m_stubbornIndex < 0 || m_stubbornIndex >= m_stubbornOrder.size())
        return {};
    return m_stubbornOrder.at(m_stubbornIndex)["spelling"].text();
}

void AppModel::nextStubborn()
{
    if (m_stubbornOrder.size() < 2)
        return;
    if (m_stubbornIndex + 1 < m_stubbornOrder.size()) {
        setStubbornIndex(m_stubbornIndex + 1);
        return;
    }
    const QString previous = stubbornCurrent();
    setStubbornIndex(0);
    if (m_preferences->stubbornSort() != u"random")
        return;
    J::Array order = m_stubbornOrder;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    // Never show the same word twice in a row across a reshuffle.
    if (order.first()["spelling"].text() == previous) {
        const qsizetype other = 1 + QRandomGenerator::global()->bounded(order.size() - 1);
        order.swapItemsAt(0, other);
    }
    setStubbornOrder(order);
}
