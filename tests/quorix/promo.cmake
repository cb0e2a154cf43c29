# The promoted apps: the action rule (pure, no network) and the model against the fake HTTPS
# service on loopback.
px_add_test(tst_OurApps SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_OurApps.cpp LIBS quorix_core)
px_add_test(tst_PromoModel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PromoModel.cpp
            LIBS quorix_promo quorix_fake_service TIMEOUT 180)
