/*
 * Implements method errors, handler results and the table that finds a method by name; add()
 * rejects bad registrations with std::logic_error, while find() answers an unknown name with
 * nullptr.
 */
#include "core/methodtable.h"

#include <stdexcept>

// `m_what` stores the UTF-8 code because what() returns a pointer into it.
MethodError::MethodError(QString code, QString message, J::Object details)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_what(m_code.toUtf8())
{
}

MethodError cancelledError()
{
    return MethodError(QStringLiteral("cancelled"), QStringLiteral("操作已取消。"));
}

J MethodError::toJson() const
{
    J::Object error = m_details;
    error.insert(QStringLiteral("code"), m_code);
    error.insert(QStringLiteral("message"), m_message);
    return J(std::move(error));
}

MethodResult MethodResult::written(QByteArray json)
{
    MethodResult result;
    // isWritten() tests for null, so a null array becomes an empty one to count as written.
    result.m_json = json.isNull() ? QByteArray("") : std::move(json);
    return result;
}

J MethodResult::toJ() const
{
    if (!isWritten())
        return m_value;
    return J::decode(m_json).value_or(J());
}

void MethodTable::add(const QString &name, Execution execution, MethodHandler handler)
{
    if (name.isEmpty() || !handler)
        throw std::logic_error("a method needs a name and a handler");
    if (name == QLatin1String("cancel") || m_methods.contains(name))
        throw std::logic_error("method registered twice: " + name.toStdString());
    m_methods.insert(name, Method{std::move(handler), execution});
}

const Method *MethodTable::find(const QString &name) const
{
    const auto it = m_methods.constFind(name);
    // The pointer leads into the hash, so a later add() may invalidate it.
    return it == m_methods.cend() ? nullptr : &it.value();
}
