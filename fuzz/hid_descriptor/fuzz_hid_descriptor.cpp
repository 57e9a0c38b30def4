// Feeds arbitrary bytes to the report descriptor parser. AddressSanitizer
// catches any read past the input; the checks below catch results that break
// the parser's contract.
#include <cstdint>
#include <cstdlib>

#include "platform/hid/report_descriptor.h"

using tremmox::hid::DescriptorError;
using tremmox::hid::ParseReportDescriptor;
using tremmox::hid::ReportCaps;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReportCaps caps;
  caps.usage = 0xBEEF;
  caps.input_length = 0xBEEF;
  const DescriptorError error = ParseReportDescriptor(data, size, &caps);
  if (error != DescriptorError::kNone) {
    // A refusal leaves the output untouched.
    if (caps.usage != 0xBEEF || caps.input_length != 0xBEEF) std::abort();
    return 0;
  }
  if (size == 0 || size > tremmox::hid::kMaxDescriptorBytes) std::abort();
  // The parser keeps no state: the same bytes give the same answer.
  ReportCaps again;
  if (ParseReportDescriptor(data, size, &again) != DescriptorError::kNone ||
      again.usage_page != caps.usage_page || again.usage != caps.usage ||
      again.input_length != caps.input_length || again.output_length != caps.output_length ||
      again.feature_length != caps.feature_length || again.numbered != caps.numbered)
    std::abort();
  return 0;
}
