// Well-formedness of the XML files that tests read back, checked by expat.
#ifndef KSV_TEST_XML_CHECK_H
#define KSV_TEST_XML_CHECK_H

#include <expat.h>

#include <string>

namespace ksv_test {

/* True when expat reads the whole text as well-formed XML. */
inline bool wellFormed(const std::string& xml) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

}  // namespace ksv_test

#endif
