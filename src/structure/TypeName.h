#pragma once
// The readable name of a type, for log lines ("oboro::MobileAdsManager").

#include <string>
#include <typeinfo>

namespace oboro {

std::string DemangledName(const std::type_info& type);

template <class T>
const std::string& TypeName()
{
    static const std::string name = DemangledName(typeid(T));
    return name;
}

}  // namespace oboro
