// Pages nested far deeper than any call stack could follow, opened, translated in both modes and
// saved on a thread whose stack holds a few hundred frames at most: a walk that recursed on the
// page's depth would overflow it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "html/page_io.h"
#include "platform/com_runtime.h"
#include "tests/jobs/job_fixture.h"

namespace {

constexpr size_t kSmallStack = 128 * 1024;

// Runs `work` on a thread with a small stack and waits for it.
void OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    const bool apartment = SUCCEEDED(CoInitialize(nullptr));
    (*static_cast<const std::function<void()>*>(argument))();
    if (apartment) CoUninitialize();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

std::string Repeat(const std::string& part, int times) {
  std::string result;
  result.reserve(part.size() * size_t(times));
  for (int k = 0; k < times; ++k) result += part;
  return result;
}

struct DeepShape {
  const char* name;
  std::string html;
};

constexpr int kDepth = 2000;

const DeepShape kShapes[] = {
    {"divs", "<body>" + Repeat("<div>", kDepth) + "deep text" + Repeat("</div>", kDepth)},
    {"unclosed_b", "<body><p>" + Repeat("<b>", kDepth) + "deep text</p>"},
    {"tables", "<body>" + Repeat("<table><tr><td>", kDepth / 3) + "deep text"},
    {"inline_titles", "<body>" + Repeat("<span title=t>a ", kDepth) + "deep text"},
    {"mixed", "<body>" + Repeat("<div><b><ul><li><i>x ", kDepth / 5) + "deep text"},
};

class DeepPageTest : public JobTest, public testing::WithParamInterface<std::tuple<DeepShape, bool>> {};

TEST_P(DeepPageTest, TranslatesAndSavesWithoutRecursingOnDepth) {
  const auto& [shape, quick] = GetParam();
  std::string saved;
  OnSmallStack([&] {
    html::OpenResult opened = html::OpenPageBytes(shape.html, "deep.html", html::LoadOptions());
    if (!opened.ok) return;
    state.quickMode = quick;
    state.extensions.translateRules = true;  // the translate states are looked up too
    state.engine = ComPtr<ITranslationEngine>(engine.Get());
    state.outDocument = opened.page.top;
    RunFrameJob(state);
    saved = html::SerializeDocument(opened.page.top.Get());
  });
  EXPECT_NE(saved.find("DEEP TEXT"), std::string::npos) << saved.substr(saved.size() > 300 ? saved.size() - 300 : 0);
  EXPECT_EQ(saved.find("deep text"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepPageTest, testing::Combine(testing::ValuesIn(kShapes), testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_quick" : "_structured");
                         });

}  // namespace
