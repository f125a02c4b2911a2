// The list of everything the generator makes. Each job writes one asset (a
// picture with its template, or one sound) and depends on nothing but its own
// name-seeded random numbers, so jobs run in any order and on any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Output.h"

namespace assetgen {

struct Job {
  std::string key;  // resource path without extension, e.g. "Backgrounds/Festival"
  std::function<void(const OutputFolders&)> run;
};

void AddBackgroundJobs(std::vector<Job>& jobs);
void AddPortraitJobs(std::vector<Job>& jobs);
void AddItemJobs(std::vector<Job>& jobs);
void AddMusicJobs(std::vector<Job>& jobs);
void AddSoundJobs(std::vector<Job>& jobs);
// The interface's nine-slice frames (Ui/Frames/...).
void AddInterfaceJobs(std::vector<Job>& jobs);

// Renders one piece of music by name (empty track for an unknown name); used
// by the tests to look at a loop without going through files.
struct Track;
Track RenderMusic(const std::string& name);

// Background and still keys that story lines may name.
const std::vector<std::string>& BackgroundKeys();

}  // namespace assetgen
