#pragma once
// Which sprite textures the cache keeps and which it frees first: the
// policy, with both of its budgets, apart from the cache's machinery.
//
// Every sprite has a Residency record. A load (or a prefetch of a picture
// still there) stamps it with the frame time and a load order; a picture
// decoded ahead for a coming line is "ahead" until it is loaded or an
// image holds it, or until the rounds of looking ahead move on without it
// (each line shown begins a round and asks again for what it and the next
// lines show). The policy then answers:
// - ReleaseUnused (after a scene unload): a texture may go when no image
//   shows it, it is not ahead and it was not loaded in the last seconds.
// - The budget: textures that no image shows and that are not fresh ahead
//   (ahead for under ten seconds) are kept within Budget bytes, the least
//   recently loaded freed first; a picture whose round passed goes first.
// - The ahead budget: pictures ahead, the decodes on their way included,
//   take at most AheadBudget bytes; a prefetch past it is declined (and
//   asked again as the line comes nearer), one wanted now never.
// The cache walks its sprites and frees what the policy picks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct Residency {
    double LoadedAt = 0;
    // Made from pixels: there is no file to make it again from; never freed.
    bool Generated = false;
    // Order of the last load, for the budget (older goes first).
    std::uint64_t LastLoad = 0;
    // Decoded ahead (or asked for ahead again) and not loaded or held
    // by an image since.
    bool AwaitingUse = false;
    // The round of looking ahead it was last asked for in.
    std::uint64_t AskedRound = 0;
};

class SpriteResidency {
public:
    // Bytes of textures kept beyond those shown and those decoded ahead
    // (0: no budget).
    void SetBudget(std::size_t bytes) { _budget = bytes; }
    std::size_t Budget() const { return _budget; }
    // Bytes the pictures ahead may take, with the decodes on their way
    // (0: no limit).
    void SetAheadBudget(std::size_t bytes) { _aheadBudget = bytes; }
    std::size_t AheadBudget() const { return _aheadBudget; }
    std::uint64_t DeclinedPrefetches() const { return _declined; }

    // The round of looking ahead now, and the loads so far.
    std::uint64_t Round() const { return _round; }
    std::uint64_t Loads() const { return _loads; }

    // A load of the sprite (it is wanted, and freed last).
    void Touch(Residency& record, double now);
    // A load that shows it: no longer ahead.
    void Loaded(Residency& record, double now);
    // Decoded or asked for ahead, in the given round.
    void Ahead(Residency& record, double now, std::uint64_t round);
    // Shown by an image, or freed: no longer ahead.
    static void Arrived(Residency& record) { record.AwaitingUse = false; }

    // A new round begins: call EndRound for every record, then NextRound.
    void EndRound(Residency& record) const;
    void NextRound() { ++_round; }

    // Whether a prefetch of `bytes` more may go (`ahead`; one wanted now
    // always may), given the bytes ahead now; a decline is counted.
    bool Admit(bool ahead, std::size_t aheadBytes, std::size_t bytes);
    bool CountsBytesAhead() const { return _aheadBudget > 0; }

    static bool IsFreshAhead(const Residency& record, double now);
    // Resident, not shown by an image: may the budget free it?
    static bool IsTrimmable(const Residency& record, bool resident, bool shown, double now);
    static bool IsReleasable(const Residency& record, bool resident, bool shown, double now, double keepSeconds);
    bool IsOverBudget(std::size_t unshownBytes) const { return _budget > 0 && unshownBytes > _budget; }
    bool IsWithinBudget(std::size_t unshownBytes) const { return unshownBytes <= _budget; }
    // Orders the trimmable records the way the budget frees them.
    static void SortForTrimming(std::vector<Residency*>& records);

private:
    std::size_t _budget = 0;
    std::size_t _aheadBudget = 0;
    std::uint64_t _declined = 0;
    std::uint64_t _round = 1;
    std::uint64_t _loads = 0;
};

}  // namespace engine
