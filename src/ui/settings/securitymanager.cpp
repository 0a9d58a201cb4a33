/*
 * Turns a password into a salted PBKDF2 text, stores it through SecuritySettings and checks later
 * entries against it. The read has three outcomes that callers keep apart: no value when the table
 * cannot be read, an empty text when no password is set, and otherwise a stored form.
 * checkPassword() tells the current form from the earlier one by its prefix.
 */
#include "securitymanager.h"

#include "settings/database/securitysettings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <optional>

namespace {

// Written at the front of each new text and looked for by isCurrentForm(), so changing it makes
// passwords already stored unrecognisable.
const QLatin1String scheme("pbkdf2-sha256");
// Not a Base64 character, so salt and key cannot contain it and the text splits into exactly four
// parts.
constexpr QChar separator = QLatin1Char('$');
// Used for new texts only. A check takes the count from the stored text, so this can change
// without locking out older passwords, as long as it stays within maxIterations.
constexpr int iterations = 10000;
// A stored count above this is refused rather than run: a damaged or foreign
// text must not freeze the window.
constexpr int maxIterations = 100000;
// Must be a multiple of 4, as the salt is filled in 32-bit words: 16 bytes are 4 words.
constexpr int saltBytes = 16;
constexpr int keyBytes = 32;

QByteArray deriveKey(const QString &password, const QByteArray &salt, int count)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, count, keyBytes);
}

// A fresh salt is drawn on each call, so storing the same password twice gives two different
// texts.
QString storedForm(const QString &password)
{
    // Left uninitialised because fillRange() overwrites all 16 bytes.
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(salt.data()), saltBytes / int(sizeof(quint32)));
    const QByteArray key = deriveKey(password, salt, iterations);
    return QStringList { scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
        QString::fromLatin1(key.toBase64()) }
        .join(separator);
}

bool isCurrentForm(const QString &stored) { return stored.startsWith(scheme + separator); }

// Both texts are compared whole, so a match tells nothing of where a
// mismatch would have been.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all bytes and has no early exit, so the time taken does not
    // depend on where the first difference lies.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

bool matchesCurrentForm(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(separator);
    if (parts.size() != 4) {
        qWarning() << "The stored password has an unknown form; the lock stays closed";
        return false;
    }
    bool isNumber = false;
    const int count = parts.at(1).toInt(&isNumber);
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts.at(3).toLatin1());
    // Checked before deriving: the count bounds the work, and a key of another length than 32
    // bytes could not match.
    if (!isNumber || count < 1 || count > maxIterations || salt.isEmpty()
        || key.size() != keyBytes) {
        qWarning() << "The stored password has an unknown form; the lock stays closed";
        return false;
    }
    return sameBytes(deriveKey(password, salt, count), key);
}

std::optional<QString> readStored()
{
    const std::optional<QString> stored = SecuritySettings().readPassword();
    if (!stored)
        qCritical() << "The password table cannot be read; the controller properties stay locked";
    return stored;
}

} // namespace

SecurityManager::SecurityManager(QObject *parent)
    : QObject(parent)
{ }

SecurityManager::~SecurityManager() = default;

// An unreadable table counts as locked, while an empty text means that no password is set.
bool SecurityManager::hasPassword() const
{
    const std::optional<QString> stored = readStored();
    return !stored || !stored->isEmpty();
}

bool SecurityManager::setPassword(const QString &password)
{
    return SecuritySettings().writePassword(storedForm(password));
}

// With nothing readable or nothing set no password matches, so the caller has to ask hasPassword()
// to tell an open lock from a wrong entry.
bool SecurityManager::checkPassword(const QString &password) const
{
    const std::optional<QString> stored = readStored();
    if (!stored || stored->isEmpty())
        return false;
    if (isCurrentForm(*stored))
        return matchesCurrentForm(password, *stored);
    return *stored == legacyStoredForm(password);
}

// The empty text is the mark for no password. storedForm() always writes its prefix, so even an
// empty password is stored as a lock.
bool SecurityManager::deletePassword() { return SecuritySettings().writePassword({}); }

QString SecurityManager::legacyStoredForm(const QString &password)
{
    QByteArray digest = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5);
    // The digest has 16 bytes; with the first zero at index 5 only bytes 0 to 4 remain.
    const int zero = digest.indexOf('\0');
    if (zero >= 0)
        digest.truncate(zero);
    return QString::fromUtf8(digest);
}
