#pragma once

#include <QObject>
#include <QString>

// The password lock of the controller properties. It keeps nothing: every
// call reads or writes the one stored text.
//
// A password is stored as "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and
// key in Base64). A text in the earlier form, the MD5 digest bytes read as
// UTF-8, is still accepted by checkPassword, so an existing database keeps
// its password until it is set again.
class SecurityManager : public QObject
{
    Q_OBJECT
public:
    explicit SecurityManager(QObject *parent = nullptr);
    ~SecurityManager() override;

    // True when a password is set, and when the stored text cannot be read:
    // a broken table keeps the lock closed.
    bool hasPassword() const;
    // Stores the password (the empty text is a password too). False when it
    // could not be stored.
    bool setPassword(const QString &password);
    // True when the password matches the stored one; false when none is set
    // or the stored text cannot be read.
    bool checkPassword(const QString &password) const;
    // Unsets the lock. False when it could not be stored.
    bool deletePassword();

    // The stored text of the earlier releases: the MD5 digest bytes of the
    // UTF-8 text before the first zero byte, decoded as UTF-8. Lossy; only
    // read, never written.
    static QString legacyStoredForm(const QString &password);
};
