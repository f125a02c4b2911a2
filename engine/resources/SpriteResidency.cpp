#include "engine/resources/SpriteResidency.h"

#include <algorithm>

namespace engine {

void SpriteResidency::Touch(Residency& record, double now)
{
    record.LoadedAt = now;
    record.LastLoad = ++_loads;
}

void SpriteResidency::Loaded(Residency& record, double now)
{
    Touch(record, now);
    record.AwaitingUse = false;
}

void SpriteResidency::Ahead(Residency& record, double now, std::uint64_t round)
{
    Touch(record, now);
    record.AwaitingUse = true;
    record.AskedRound = round;
}

void SpriteResidency::EndRound(Residency& record) const
{
    if (record.AwaitingUse && record.AskedRound < _round) {
        // Asked for before the last round and not since: a guess for a
        // branch not taken, or a line long gone. Kept only within the
        // budget, and freed first.
        record.AwaitingUse = false;
        record.LastLoad = 0;
    }
}

bool SpriteResidency::Admit(bool ahead, std::size_t aheadBytes, std::size_t bytes)
{
    if (ahead && _aheadBudget > 0 && aheadBytes + bytes > _aheadBudget) {
        ++_declined;
        return false;
    }
    return true;
}

bool SpriteResidency::IsFreshAhead(const Residency& record, double now)
{
    // A picture decoded ahead is kept a while for the line that will show it.
    constexpr double aheadSeconds = 10.0;
    return record.AwaitingUse && now - record.LoadedAt < aheadSeconds;
}

bool SpriteResidency::IsTrimmable(const Residency& record, bool resident, bool shown, double now)
{
    return !record.Generated && resident && !shown && !IsFreshAhead(record, now);
}

bool SpriteResidency::IsReleasable(const Residency& record, bool resident, bool shown, double now, double keepSeconds)
{
    return !record.Generated && !record.AwaitingUse && resident && !shown && now - record.LoadedAt >= keepSeconds;
}

void SpriteResidency::SortForTrimming(std::vector<Residency*>& records)
{
    std::sort(records.begin(), records.end(), [](const Residency* a, const Residency* b) { return a->LastLoad < b->LastLoad; });
}

}  // namespace engine
