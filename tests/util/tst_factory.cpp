/*
 * Checks a factory that makes objects by a key type, and the compile-time type ids such keys can
 * have. A test registers a creator under a key, together with the argument types it takes, and
 * then calls create with that key and matching arguments. The key need not be the class that is
 * made, so the small Product classes reveal through name() which creator ran and what it was
 * given.
 */
#include "util/genericfactory.h"
#include "util/typeid.h"

#include <QtTest>

#include <any>
#include <stdexcept>

namespace {

class Product
{
public:
    // Products are destroyed through a Product pointer, which needs a virtual destructor.
    virtual ~Product() = default;
    virtual QString name() const = 0;
};

class First : public Product
{
public:
    QString name() const override { return QStringLiteral("first"); }
};

class Second : public Product
{
public:
    QString name() const override { return QStringLiteral("second"); }
};

class Named : public Product
{
public:
    // The default number lets a creator registered with QString alone build a Named; "axis" would
    // then give the name "axis0".
    explicit Named(const QString &text, int number = 0)
        : m_text(text)
        , m_number(number)
    { }
    QString name() const override { return m_text + QString::number(m_number); }

private:
    QString m_text;
    int m_number;
};

// A key class with a pinned id, and one that inherits it.
class Pinned : public Product
{
public:
    // Fixes the id to this value. DerivedFromPinned inherits the members this adds and still has
    // to get an id of its own.
    CNC_TYPE_ID(Pinned, 0x6931A459B8A02FB5ull)
    QString name() const override { return QStringLiteral("pinned"); }
};

class DerivedFromPinned : public Pinned
{
};

} // namespace

class TestFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeIdsAreFixedAndDistinct();
    void createWithoutCreatorThrows();
    void registeringAgainReplacesTheCreator();
    void creatorArgumentsArePassedOn();
    void mismatchedArgumentsThrowBadAnyCast();
    void customCreatorServesTheKey();
};

void TestFactory::typeIdsAreFixedAndDistinct()
{
    static_assert(typeId<First>() == typeId<First>(), "ids are compile-time constants");
    QCOMPARE(typeId<Pinned>(), 0x6931A459B8A02FB5ull);
    QVERIFY(typeId<First>() != typeId<Second>());
    QVERIFY(typeId<First>() != typeId<Product>());
    // A pinned id belongs to its class alone, not to classes derived from it.
    QVERIFY(typeId<DerivedFromPinned>() != typeId<Pinned>());
}

void TestFactory::createWithoutCreatorThrows()
{
    GenericFactory<Product> factory;
    // Another key is registered on purpose: the factory is not empty, yet it must not serve First
    // with the creator of Second.
    factory.registerType<Second, Second>();
    try {
        factory.create<First>();
        QFAIL("create did not throw");
    } catch (const std::runtime_error &e) {
        // The text is compared word for word, so changing the message in the factory breaks this
        // test.
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Type does not registered"));
    }
}

void TestFactory::registeringAgainReplacesTheCreator()
{
    GenericFactory<Product> factory;
    factory.registerType<Product, First>();
    factory.registerType<Product, Second>();
    std::unique_ptr<Product> made(factory.create<Product>());
    QCOMPARE(made->name(), QStringLiteral("second"));
}

void TestFactory::creatorArgumentsArePassedOn()
{
    GenericFactory<Product> factory;
    factory.registerType<Named, Named, QString, int>();
    // A const variable is passed where the creator was registered with plain QString, so constness
    // must not count as a mismatch.
    const QString text = QStringLiteral("axis");
    std::unique_ptr<Product> made(factory.create<Named>(text, 3));
    QCOMPARE(made->name(), QStringLiteral("axis3"));
}

void TestFactory::mismatchedArgumentsThrowBadAnyCast()
{
    GenericFactory<Product> factory;
    factory.registerType<Named, Named, QString>();
    // Arguments are matched by type when create runs, not when it is compiled. Neither a missing
    // argument nor an int in place of the QString is converted; both throw.
    QVERIFY_EXCEPTION_THROWN(factory.create<Named>(), std::bad_any_cast);
    QVERIFY_EXCEPTION_THROWN(factory.create<Named>(42), std::bad_any_cast);
}

void TestFactory::customCreatorServesTheKey()
{
    GenericFactory<Product> factory;
    int made = 0;
    // The key is Product while the object made is a Named. The counter goes up before it is used,
    // so the first product is "n1".
    factory.registerCreator<Product, QString>([&made](const QString &text) -> Product * {
        ++made;
        return new Named(text, made);
    });
    std::unique_ptr<Product> product(factory.create<Product>(QStringLiteral("n")));
    QCOMPARE(product->name(), QStringLiteral("n1"));
    QCOMPARE(made, 1);
}

QTEST_GUILESS_MAIN(TestFactory)
#include "tst_factory.moc"
