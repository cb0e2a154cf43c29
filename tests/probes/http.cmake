# The page fetcher, SSDP discovery and the web fingerprint: pure parsers as unit tests, and the
# probes against real peers (nginx, minidlna, a responder of our own) in the lab.
set(px_http_lab_support http/PXHttpLabSupport.cpp http/PXHttpLabSupport.h)

px_add_test(tst_PXMarkupText SOURCES http/tst_PXMarkupText.cpp LIBS pexora_probes)
px_add_test(tst_PXSSDPParsing SOURCES http/tst_PXSSDPParsing.cpp LIBS pexora_probes)
px_add_test(tst_PXWebFingerprintAnalysis SOURCES http/tst_PXWebFingerprintAnalysis.cpp LIBS pexora_probes)
px_add_test(tst_DataLoader SOURCES http/tst_DataLoader.cpp LIBS pexora_probes)
px_add_test(tst_PXHttpResponseParser SOURCES http/tst_PXHttpResponseParser.cpp LIBS pexora_probes)

px_add_test(tst_DataLoaderLab SOURCES http/tst_DataLoaderLab.cpp ${px_http_lab_support}
            LIBS pexora_probes pxtestlab LABELS lab TIMEOUT 180)
px_add_test(tst_PXSSDPDiscoveryLab SOURCES http/tst_PXSSDPDiscoveryLab.cpp ${px_http_lab_support}
            LIBS pexora_probes pxtestlab LABELS lab TIMEOUT 180)
px_add_test(tst_PXWebFingerprintLab SOURCES http/tst_PXWebFingerprintLab.cpp ${px_http_lab_support}
            LIBS pexora_probes pxtestlab LABELS lab TIMEOUT 180)
