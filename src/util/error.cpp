#include "error.h"

namespace error {

namespace {

// Constant-initialised, so every default error can point at it from the very
// start of the program, before any constructor has run.
const EmptyCategory emptyCategory;

} // namespace

QString EmptyCategory::message(const Error &) const { return {}; }

QString GenericCategory::message(const Error &) const { return tr("Generic"); }

Error::Error()
    : m_category(&emptyCategory)
    , m_code(-1)
{ }

Error::Error(int code, const Category *category)
    : m_category(category)
    , m_code(code)
{ }

Error genericError()
{
    static const GenericCategory category;
    return Error(0, &category);
}

} // namespace error
