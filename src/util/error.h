#pragma once

#include "typeid.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace error {

class Error;

// The family of an error; one long-lived instance per category class. Code
// that reacts to one kind of error compares ids, never instance addresses.
class Category
{
public:
    constexpr Category() = default;
    virtual ~Category() = default;

    virtual quint64 id() const = 0;
    virtual QString message(const Error &error) const = 0;
};

// Gives a category class its id: the build-time type id of that class.
template <class C> class CategoryBase : public Category
{
public:
    quint64 id() const override { return typeId<C>(); }
};

// The category of "no error"; its message is empty.
class EmptyCategory final : public CategoryBase<EmptyCategory>
{
public:
    CNC_TYPE_ID(EmptyCategory, 0xA19C66205782FEB7ull)

    constexpr EmptyCategory() = default;
    QString message(const Error &error) const override;
};

// The failure of a step that gave no reason of its own.
class GenericCategory : public QObject, public CategoryBase<GenericCategory>
{
    Q_OBJECT

public:
    CNC_TYPE_ID(GenericCategory, 0x0A1154E8B08E3F3Bull)

    QString message(const Error &error) const override;
};

// A failure as a value: a category, a code (-1 means no error, every other
// value, 0 included, is an error) and extras such as "type" and "command".
class Error
{
public:
    Error();
    Error(int code, const Category *category);

    bool isSet() const { return m_code != -1; }
    int code() const { return m_code; }
    const Category *category() const { return m_category; }
    quint64 categoryId() const { return m_category->id(); }
    QString message() const { return m_category->message(*this); }

    QVariant extra(const QString &key) const { return m_extras.value(key); }
    void setExtra(const QString &key, const QVariant &value) { m_extras.insert(key, value); }

private:
    const Category *m_category;
    int m_code;
    QVariantMap m_extras;
};

// Code 0 in the one GenericCategory instance.
Error genericError();

} // namespace error

// Lets errors travel in QVariants and queued connections.
Q_DECLARE_METATYPE(error::Error)
