// ASPI for Win32 through the system's WNASPI32.DLL (Wine's here): the library loads, its support
// word is answered, host adapter inquiries and requests to adapters that do not exist come back
// at once, and the library stays loaded as long as one load is held.
#include "platform/windows/windows_aspi_layer.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/windows/windows_aspi_requests.h"

namespace zelkor::platform {
namespace {

TEST(WindowsAspiLayer, AnswersSupportInfoAndAdapterInquiries) {
  WindowsAspiLayer layer;
  EXPECT_FALSE(layer.hasSupportInfo()) << "nothing before the load";
  ASSERT_TRUE(layer.load());
  ASSERT_TRUE(layer.hasSupportInfo());
  ASSERT_TRUE(layer.hasSendCommand());

  const std::uint32_t support = layer.supportInfo();
  const std::uint8_t status = (support >> 8) & 0xFF;
  // Either the manager works and counts its adapters, or it says why not. Wine's says it has
  // no adapters (0xE8) and refuses every request at once through the call's return value.
  EXPECT_NE(status, aspi::kPending);
  const std::uint8_t reportedAdapters = support & 0xFF;

  std::uint8_t adapters = 0xFF;
  const std::uint8_t inquiry = layer.inquireAdapter(0, adapters);
  if (status == aspi::kComplete && reportedAdapters > 0) {
    EXPECT_EQ(inquiry, aspi::kComplete);
    EXPECT_EQ(adapters, reportedAdapters);
  } else {
    EXPECT_NE(inquiry, aspi::kPending);
  }

  // An adapter beyond every one there is: refused at once, never left pending.
  std::uint8_t type = 0xFF;
  EXPECT_NE(layer.deviceType(200, 0, 0, type), aspi::kComplete);
  EXPECT_EQ(type, 0xFF);
  std::array<std::uint8_t, 36> data{};
  ScsiCommand inquiryCommand;
  inquiryCommand.cdb = {0x12, 0, 0, 0, 36};
  inquiryCommand.direction = DataDirection::In;
  inquiryCommand.data = data;
  inquiryCommand.timeoutSeconds = 5;
  const AspiExecuteResult result = layer.execute(200, 0, 0, inquiryCommand);
  EXPECT_NE(result.status, aspi::kPending);
  EXPECT_NE(result.status, aspi::kComplete);
  layer.unload();
}

TEST(WindowsAspiLayer, EveryLoadNeedsItsOwnUnload) {
  WindowsAspiLayer layer;
  ASSERT_TRUE(layer.load());
  ASSERT_TRUE(layer.load());
  layer.unload();
  EXPECT_TRUE(layer.hasSendCommand()) << "one load is still held";
  layer.unload();
  EXPECT_FALSE(layer.hasSendCommand());
  EXPECT_FALSE(layer.hasSupportInfo());
  layer.unload();  // one too many changes nothing
  EXPECT_THROW(layer.supportInfo(), std::runtime_error);
  std::uint8_t adapters = 0;
  EXPECT_EQ(layer.inquireAdapter(0, adapters), aspi::kInvalidAdapter);
}

}  // namespace
}  // namespace zelkor::platform
