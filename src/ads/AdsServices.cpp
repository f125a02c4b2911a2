/*
 * Keeps one AdsServices value for the whole process; UseAdsServices replaces it whole, and
 * CurrentAdsServices returns a reference to it.
 */
#include "ads/AdsServices.h"

namespace oboro {
namespace {
AdsServices& Services()
{
    static AdsServices services;
    return services;
}
}  // namespace

void UseAdsServices(AdsServices services) { Services() = std::move(services); }
const AdsServices& CurrentAdsServices() { return Services(); }

}  // namespace oboro
