/*
 * These four functions leave the job list they receive unchanged.
 */
#include "Jobs.h"
namespace assetgen {
void AddPortraitJobs(std::vector<Job>&) {}
void AddItemJobs(std::vector<Job>&) {}
void AddMusicJobs(std::vector<Job>&) {}
void AddSoundJobs(std::vector<Job>&) {}
}
