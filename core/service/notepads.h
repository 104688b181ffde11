#pragma once

#include "base/j.h"
#include "core/service/serviceclient.h"

// The service's cloud word books (云词本) as the engine's book objects:
// {"id", "title", "brief", "content", "type", "status", "tags",
// "created_time", "updated_time"}, strings except "tags" (an array of
// strings); "content" is "" in a list, where the service sends none.
namespace Notepads {

using Deadline = ServiceClient::Deadline;

// The id of a book as a path segment, or throws "invalid_params": ids are
// the service's hex strings, never a path.
QString checkedId(const QString &id);

J::Array list(ServiceClient &client, const QString &token, Deadline deadline, std::stop_token stop);
J get(ServiceClient &client, const QString &token, const QString &id, Deadline deadline, std::stop_token stop);
J create(ServiceClient &client, const QString &token, const QString &title, const QString &content,
         Deadline deadline, std::stop_token stop);
// Writes the book whole: `book`'s status and tags with the given texts.
J update(ServiceClient &client, const QString &token, const J &book, const QString &title, const QString &brief,
         const QString &content, Deadline deadline, std::stop_token stop);
void remove(ServiceClient &client, const QString &token, const QString &id, Deadline deadline, std::stop_token stop);

} // namespace Notepads
