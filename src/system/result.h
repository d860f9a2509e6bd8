#pragma once

#include <QString>

#include <type_traits>
#include <utility>
#include <variant>

// What a step that can fail gives back: its value, or one line saying why it
// failed, for the user or for standard error. Read through has_value(),
// value() and error() only; there is no conversion to bool, so a call site
// always says which of the two it means. Shaped like std::expected<T, QString>
// with Failure in the place of std::unexpected.

// The failure side, as std::unexpected is to std::expected.
class Failure {
public:
    explicit Failure(QString text) : m_text(std::move(text)) {}
    const QString &error() const & { return m_text; }
    QString &&error() && { return std::move(m_text); }

private:
    QString m_text;
};

template <typename T>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<T, Failure>, "a result holds a value or a failure, not a failure as its value");

public:
    using value_type = T;

    template <typename U = T, typename = std::enable_if_t<std::is_constructible_v<T, U &&>>>
    Result(U &&value) : m_content(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    Result(Failure failure) : m_content(std::in_place_index<1>, std::move(failure).error()) {}

    bool has_value() const { return m_content.index() == 0; }
    // Only on success: reading the value of a failure throws std::bad_variant_access.
    const T &value() const & { return std::get<0>(m_content); }
    T &value() & { return std::get<0>(m_content); }
    T &&value() && { return std::get<0>(std::move(m_content)); }
    // Only on failure: reading the error of a success throws std::bad_variant_access.
    const QString &error() const & { return std::get<1>(m_content); }

    template <typename U>
    T value_or(U &&fallback) const &
    {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    // Equal when both hold equal values or both equal failures.
    friend bool operator==(const Result &a, const Result &b) { return a.m_content == b.m_content; }
    friend bool operator==(const Result &result, const Failure &failure)
    {
        return !result.has_value() && result.error() == failure.error();
    }

private:
    std::variant<T, QString> m_content;
};

// A step that gives back nothing but whether it worked.
template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default;
    Result(Failure failure) : m_error(std::move(failure).error()), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    // Empty on success.
    const QString &error() const & { return m_error; }

    friend bool operator==(const Result &a, const Result &b)
    {
        return a.m_failed == b.m_failed && a.m_error == b.m_error;
    }
    friend bool operator==(const Result &result, const Failure &failure)
    {
        return result.m_failed && result.m_error == failure.error();
    }

private:
    QString m_error;
    bool m_failed = false;
};
