// oboro-assetgen: makes every picture, template and sound of the game.
//
//   oboro-assetgen --resources DIR --sounds DIR [--only PREFIX]... [--list]
//
// Pictures and templates go under --resources; sounds are written as WAV
// files under --sounds (same relative paths), for tools/generate-assets to
// encode. --only restricts the run to keys starting with a prefix.
#include <SDL.h>
#include <SDL_image.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Jobs.h"

int main(int argc, char** argv) {
  using namespace assetgen;
  OutputFolders out;
  std::vector<std::string> only;
  bool listOnly = false;
  CLI::App app("Makes every picture, template and sound of the game", "oboro-assetgen");
  app.add_option("--resources", out.resources, "Where pictures and templates go")->type_name("DIR");
  app.add_option("--sounds", out.sounds, "Where sounds go, as WAV files")->type_name("DIR");
  app.add_option("--only", only, "Only the keys starting with PREFIX (repeatable)")->type_name("PREFIX");
  app.add_flag("--list", listOnly, "Print the keys instead of making them");
  CLI11_PARSE(app, argc, argv);

  std::vector<Job> all, jobs;
  AddBackgroundJobs(all);
  AddPortraitJobs(all);
  AddItemJobs(all);
  AddMusicJobs(all);
  AddSoundJobs(all);
  AddInterfaceJobs(all);
  for (Job& job : all) {
    bool wanted = only.empty();
    for (const std::string& prefix : only) wanted = wanted || job.key.rfind(prefix, 0) == 0;
    if (wanted) jobs.push_back(std::move(job));
  }
  if (listOnly) {
    for (const Job& job : jobs) std::printf("%s\n", job.key.c_str());
    return 0;
  }
  if (out.resources.empty() || out.sounds.empty()) {
    std::fprintf(stderr, "--resources and --sounds are required\n");
    return 2;
  }
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);

  // Jobs are independent; run them on all cores, longest-looking first is
  // not worth the bother at this size.
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  std::mutex printLock;
  auto worker = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      auto start = std::chrono::steady_clock::now();
      try {
        jobs[i].run(out);
      } catch (const std::exception& error) {
        std::lock_guard lock(printLock);
        std::fprintf(stderr, "FAILED %s: %s\n", jobs[i].key.c_str(), error.what());
        ++failures;
        continue;
      }
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::lock_guard lock(printLock);
      std::printf("%-32s %6.2f s\n", jobs[i].key.c_str(), seconds);
    }
  };
  unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
  for (auto& thread : threads) thread.join();
  IMG_Quit();
  return failures == 0 ? 0 : 1;
}
