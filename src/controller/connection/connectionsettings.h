#pragma once

#include <QString>
#include <QStringList>

#include <tuple>

namespace controller::connection {

// The parameters of one transport.
class ConnectionSettings
{
public:
    virtual ~ConnectionSettings() = default;
    // Takes the other object's values; true when any of them differed. Settings
    // of another kind never count as a change.
    virtual bool update(const ConnectionSettings *other) = 0;
    virtual QString toString() const = 0;
};

// Settings made of an ordered list of values.
template <class... Args> class BaseConSettings : public ConnectionSettings
{
public:
    BaseConSettings() = default;
    explicit BaseConSettings(Args... values)
        : m_values(std::move(values)...)
    { }

    template <std::size_t I> const auto &value() const { return std::get<I>(m_values); }

    bool update(const ConnectionSettings *other) override
    {
        const auto *same = dynamic_cast<const BaseConSettings *>(other);
        if (!same)
            return false;
        const bool changed = m_values != same->m_values;
        m_values = same->m_values;
        return changed;
    }

    // "{ COM1, 115200 }"
    QString toString() const override
    {
        QStringList texts;
        std::apply(
            [&texts](
                const auto &...values) { (texts.append(QStringLiteral("%1").arg(values)), ...); },
            m_values);
        return QStringLiteral("{ ") + texts.join(QStringLiteral(", ")) + QStringLiteral(" }");
    }

private:
    std::tuple<Args...> m_values;
};

// Port name and baud rate.
using SerialSettings = BaseConSettings<QString, int>;
// Host and port. The port is unsigned: ports above 32767 are as valid as any.
using TcpSettings = BaseConSettings<QString, quint16>;

} // namespace controller::connection
