// The device fills up between two rounds (a small tmpfs): the next run cannot even size SQLite's
// index file, which must read as a refusing device, not as a damaged save. It shows the saved
// progress, finishes its round, says the finish could not be saved and fails; nothing is set aside
// and the first round's save is still whole once there is room again. (A device that fills up in
// the middle of a run is in the store suite, on SQLite's page cap.)
#include <gtest/gtest.h>

#include "program_runner.hpp"
#include "store/store_test_support.hpp"

namespace {

TEST(FullDisk, ARunOnAFullDeviceSaysItSavesNothingAndTheEarlierSaveIsKept) {
  apptest::TempDir tmp;
  const auto report = storetest::inMountNamespace([&]() -> std::string {
    const auto dev = tmp / "dev";
    std::filesystem::create_directories(dev);
    if (!storetest::mountTmpfs(dev, 2 * 1024 * 1024)) return "tmpfs mount refused";
    const auto data = dev / "data";
    const auto first =
        apptest::runProgram({"--headless", "--round", "1-1", "--autoplay", "--data-dir", data.string()}, tmp.path);
    if (first.code != 0) return "first round: " + first.err;
    const auto filler = storetest::fillDevice(dev);
    const auto second =
        apptest::runProgram({"--headless", "--round", "1-2", "--autoplay", "--data-dir", data.string()}, tmp.path);
    if (second.out.find("finish") == std::string::npos)
      return "second round did not finish: " + second.out + second.err;
    if (second.code != 1) return "exit " + std::to_string(second.code) + " with the finish unsaved: " + second.err;
    if (second.err.find("could not be saved") == std::string::npos ||
        second.err.find("Progress cannot be saved") == std::string::npos)
      return "not told: " + second.err;
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos) return "a sound save was set aside";
    std::filesystem::remove(filler);
    Log log;
    log.setEcho(false);
    const auto saved = SqliteStore::readSaved(data / "progress.db");
    const std::map<std::string, int32_t> values(saved.begin(), saved.end());
    if (values.count("StarsLevel1Round1") == 0 || values.at("StarsLevel1Round1") != 3 || values.at("Level") != 1)
      return "the first round's save is not whole";
    return "";
  });
  if (!report) GTEST_SKIP() << "no mount namespace on this machine";
  EXPECT_EQ(*report, "");
}

}  // namespace
