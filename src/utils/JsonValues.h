#pragma once
// Checked conversion of JSON values to the fields of stored records and
// settings.
//
// The JSON library converts a number to an integer field with a plain cast,
// so {"count":1e300} is undefined behaviour (garbage in a release build, an
// abort under the sanitizer). ReadJsonValue checks first: an integer field
// takes a JSON integer, or a number with no fraction, within the field's
// range; a floating-point field any finite number within range; strings,
// booleans and arrays only their own kind. Anything else throws
// JsonValueError saying what was expected; `where` (a member name, "values[3]")
// starts the message. Messages never quote the stored text.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>
#include <nlohmann/json.hpp>
namespace oboro {
class JsonValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
namespace json_values_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
[[noreturn]] inline void Fail(const std::string& where, const std::string& expected, const char* found)
{
    throw JsonValueError(where + " must be " + expected + ", not a JSON " + found);
}
}  // namespace json_values_detail
template <class Json, class T>
void ReadJsonValue(const Json& json, T& target, const std::string& where)
{
    using namespace json_values_detail;
    if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean()) {
            Fail(where, "true or false", json.type_name());
        }
        target = json.template get<bool>();
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        using Integer =
            typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
        constexpr auto lowest = std::numeric_limits<Integer>::lowest();
        constexpr auto highest = std::numeric_limits<Integer>::max();
        const std::string expected =
            "an integer from " + std::to_string(lowest) + " to " + std::to_string(highest);
        if (json.is_number_unsigned()) {
            auto value = json.template get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(highest)) {
                throw JsonValueError(where + " must be " + expected + " (it is larger)");
            }
            target = static_cast<T>(static_cast<Integer>(value));
        } else if (json.is_number_integer()) {
            auto value = json.template get<std::int64_t>();
            if (value < static_cast<std::int64_t>(lowest) ||
                (value > 0 && static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(highest))) {
                throw JsonValueError(where + " must be " + expected + " (it is out of range)");
            }
            target = static_cast<T>(static_cast<Integer>(value));
        } else if (json.is_number_float()) {
            double value = json.template get<double>();
            if (!std::isfinite(value) || value != std::floor(value)) {
                throw JsonValueError(where + " must be " + expected + " (it has a fraction)");
            }
            if (value < static_cast<double>(lowest) || value > static_cast<double>(highest)) {
                throw JsonValueError(where + " must be " + expected + " (it is out of range)");
            }
            target = static_cast<T>(static_cast<Integer>(value));
        } else {
            Fail(where, expected, json.type_name());
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!json.is_number()) {
            Fail(where, "a number", json.type_name());
        }
        double value = json.template get<double>();
        if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<T>::max())) {
            throw JsonValueError(where + " must be a number within range");
        }
        target = static_cast<T>(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string()) {
            Fail(where, "a string", json.type_name());
        }
        target = json.template get<std::string>();
    } else if constexpr (IsVector<T>::value) {
        if (!json.is_array()) {
            Fail(where, "an array", json.type_name());
        }
        T values;
        values.resize(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            ReadJsonValue(json[i], values[i], where + "[" + std::to_string(i) + "]");
        }
        target = std::move(values);
    } else {
        try {
            json.get_to(target);
        } catch (const nlohmann::json::exception&) {
            throw JsonValueError(where + " has the wrong type");
        }
    }
}
}  // namespace oboro
