/*
 * Hides a callable behind a small virtual interface: the constructor moves or copies it into a
 * Model on the heap, and a call reaches it through the Concept pointer. That pointer is the sole
 * owner, so moving a wrapper hands the callable over and leaves the source empty.
 */
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A callable wrapper like std::function that also holds move-only callables
// (a lambda that owns a unique_ptr, say). It cannot be copied.
template <class Signature> class UniqueFunction;

template <class R, class... Args> class UniqueFunction<R(Args...)>
{
public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) { }

    // Leaving out UniqueFunction itself keeps this template from wrapping another wrapper; moves
    // go to the move constructor.
    template <class F,
        class = std::enable_if_t<
            !std::is_same_v<std::decay_t<F>,
                UniqueFunction> && std::is_invocable_r_v<R, std::decay_t<F> &, Args...>>>
    UniqueFunction(F &&f)
        : m_callable(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f)))
    { }

    UniqueFunction(UniqueFunction &&) noexcept = default;
    UniqueFunction &operator=(UniqueFunction &&) noexcept = default;

    explicit operator bool() const { return m_callable != nullptr; }

    // Not const, since the stored callable may change its own state when called.
    R operator()(Args... args)
    {
        if (!m_callable)
            throw std::bad_function_call();
        return m_callable->call(std::forward<Args>(args)...);
    }

private:
    struct Concept
    {
        // Must be virtual: unique_ptr deletes the Model through a Concept pointer.
        virtual ~Concept() = default;
        virtual R call(Args... args) = 0;
    };

    template <class F> struct Model final : Concept
    {
        template <class G>
        explicit Model(G &&g)
            : function(std::forward<G>(g))
        { }
        R call(Args... args) override { return std::invoke(function, std::forward<Args>(args)...); }
        F function;
    };

    std::unique_ptr<Concept> m_callable;
};
