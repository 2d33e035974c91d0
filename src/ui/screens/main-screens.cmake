# The app shell and the attendance screens: sign-in, today, history, summary.
# Paths are relative to src/ui; the shell's QML lives in src/app.
list(APPEND ORVANE_CORE_SOURCES
  screens/presentation.h screens/presentation.cpp
  screens/loginform.h screens/loginform.cpp
  screens/dayclock.h screens/dayclock.cpp
)
list(APPEND ORVANE_UI_SOURCES
  screens/qmlpresentation.h screens/qmlpresentation.cpp
)
list(APPEND ORVANE_QML_FILES
  ../app/RootView.qml
  ../app/MainTabView.qml
  ../app/Window.qml
  screens/LoginView.qml
  screens/HomeView.qml
  screens/BannerView.qml
  screens/SessionNotice.qml
  screens/HistoryView.qml
  screens/SummaryView.qml
)
set_source_files_properties(../app/RootView.qml PROPERTIES QT_RESOURCE_ALIAS app/RootView.qml)
set_source_files_properties(../app/MainTabView.qml PROPERTIES QT_RESOURCE_ALIAS app/MainTabView.qml)
set_source_files_properties(../app/Window.qml PROPERTIES QT_RESOURCE_ALIAS app/Window.qml)
