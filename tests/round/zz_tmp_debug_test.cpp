/*
 * Runs a Manager wired to two bare objects for a frame and prints the scene before and after, then
 * the log, with no expectations checked.
 */
#include "round_fixture.hpp"
#include "progress/progress_table.hpp"
#include "round/manager.hpp"
namespace round_test { namespace {
TEST_F(RoundFixture, ZzDebug) {
  load(R"({"objects":[{"name":"M","scripts":[{"type":"Manager","fields":{"starNumbers":"Total","finishManu":"Finish"}}]},{"name":"Total","ui":{"text":{"text":"?"}}},{"name":"Finish"}]})");
  for (ObjectRef r : scene().order()) printf("A %s slot=%u gen=%u n=%zu\n", scene().get(r)->name.c_str(), r.slot, r.gen, scene().get(r)->scripts.size());
  // Set before the frame runs, so the B lines show whether 17 replaced the "?" in Total.
  progress::g_table.starsNumber = 17;
  frames();
  for (ObjectRef r : scene().order()) printf("B %s slot=%u gen=%u text=%s\n", scene().get(r)->name.c_str(), r.slot, r.gen, scene().get(r)->ui ? scene().get(r)->ui->text.c_str() : "-");
  for (auto& e : log.entries()) printf("LOG %s\n", e.text.c_str());
}
}}
