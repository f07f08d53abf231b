<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en">
<context>
    <name>AIPane</name>
    <message>
        <source>%1 (default)</source>
        <translation>%1 (기본)</translation>
    </message>
    <message numerus="yes">
        <source>Topic-related, last %n days</source>
        <translation>
            <numerusform>주제 관련, 최근 %n일</numerusform>
        </translation>
    </message>
    <message>
        <source>Connect it under Accounts first.</source>
        <translation>먼저 계정 탭에서 연결하세요.</translation>
    </message>
    <message>
        <source>%1 of %2 requests</source>
        <translation>요청 %2회 중 %1회</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>Vextara Kavri, included for your team</source>
        <translation>Vextara Kavri, 팀에 포함됨</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>사용 중</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>Loading today&apos;s usage</source>
        <translation>오늘 사용량을 불러오는 중</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>모델</translation>
    </message>
    <message>
        <source>Kavri runs through Quorvanta&apos;s server with your Google sign-in — no API key needed. Requests pass through and aren&apos;t stored.</source>
        <translation>Kavri는 Google 로그인으로 Quorvanta 서버를 거쳐 실행되므로 API 키가 필요 없습니다. 요청은 전달만 되고 저장되지 않습니다.</translation>
    </message>
    <message>
        <source>Prep Notes</source>
        <translation>준비 노트</translation>
    </message>
    <message>
        <source>Email search</source>
        <translation>이메일 검색</translation>
    </message>
    <message>
        <source>Slack search</source>
        <translation>Slack 검색</translation>
    </message>
    <message>
        <source>Cached notes</source>
        <translation>캐시된 노트</translation>
    </message>
    <message>
        <source>Clear Prep Notes</source>
        <translation>준비 노트 지우기</translation>
    </message>
    <message>
        <source>Cleared</source>
        <translation>지워짐</translation>
    </message>
    <message>
        <source>To write a note, Quorvanta sends the meeting details and short excerpts of related email and Slack messages from your computer to Kavri through Quorvanta&apos;s server, which doesn&apos;t keep them. Notes are cached on this computer for 14 days. Clearing them keeps your own notes.</source>
        <translation>노트를 쓰기 위해 Quorvanta는 회의 정보와 관련 이메일 및 Slack 메시지의 짧은 발췌를 이 컴퓨터에서 Quorvanta 서버를 거쳐 Kavri로 보내며, 서버는 이를 보관하지 않습니다. 노트는 이 컴퓨터에 14일 동안 캐시됩니다. 지워도 직접 작성한 노트는 남습니다.</translation>
    </message>
</context>
<context>
    <name>AboutPane</name>
    <message>
        <source>Off. Crashes and errors stay in the local log only.</source>
        <translation>꺼짐. 충돌과 오류는 로컬 로그에만 남습니다.</translation>
    </message>
    <message>
        <source>Helps fix problems quickly. No note, email, or Slack content is sent.</source>
        <translation>문제를 빠르게 해결하는 데 도움이 됩니다. 노트, 이메일, Slack 내용은 보내지 않습니다.</translation>
    </message>
    <message>
        <source>Takes effect the next time Quorvanta starts.</source>
        <translation>Quorvanta를 다음에 시작할 때 적용됩니다.</translation>
    </message>
    <message>
        <source>Send Test Report</source>
        <translation>테스트 보고서 보내기</translation>
    </message>
    <message>
        <source>Test Report Sent</source>
        <translation>테스트 보고서 보냄</translation>
    </message>
    <message>
        <source>Couldn&apos;t Send</source>
        <translation>보내지 못함</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>복사됨</translation>
    </message>
    <message>
        <source>Copy Diagnostics</source>
        <translation>진단 정보 복사</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>버전 %1</translation>
    </message>
    <message>
        <source>Build %1</source>
        <translation>빌드 %1</translation>
    </message>
    <message>
        <source>Quorvanta</source>
        <translation>Quorvanta</translation>
    </message>
    <message>
        <source>The AI meeting assistant that preps you before every meeting.</source>
        <translation>모든 회의 전에 준비를 도와주는 AI 회의 비서.</translation>
    </message>
    <message>
        <source>Send Feedback…</source>
        <translation>피드백 보내기…</translation>
    </message>
    <message>
        <source>Google Account Permissions</source>
        <translation>Google 계정 권한</translation>
    </message>
    <message>
        <source>Show Logs</source>
        <translation>로그 보기</translation>
    </message>
    <message>
        <source>Logs contain no note, email, or Slack content, and no keys or tokens.</source>
        <translation>로그에는 노트, 이메일, Slack 내용이나 키, 토큰이 들어 있지 않습니다.</translation>
    </message>
    <message>
        <source>Install updates automatically</source>
        <translation>업데이트 자동 설치</translation>
    </message>
    <message>
        <source>Downloads in the background and restarts Quorvanta when no meeting is near and you&apos;re away.</source>
        <translation>백그라운드에서 내려받고, 가까운 회의가 없고 자리를 비웠을 때 Quorvanta를 다시 시작합니다.</translation>
    </message>
    <message>
        <source>Send crash &amp; error reports</source>
        <translation>충돌 및 오류 보고서 보내기</translation>
    </message>
</context>
<context>
    <name>AccountsPane</name>
    <message>
        <source>Signed in</source>
        <translation>로그인됨</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>연결됨</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>연결 안 됨</translation>
    </message>
    <message>
        <source>Reconnect needed</source>
        <translation>다시 연결 필요</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>접근 권한</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>캘린더</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>디렉터리</translation>
    </message>
    <message>
        <source>%1 off</source>
        <translation>%1 꺼짐</translation>
    </message>
    <message>
        <source>Show coworkers&apos; names and photos</source>
        <translation>동료의 이름과 사진 표시</translation>
    </message>
    <message>
        <source>Reads your company directory (read-only). Requires signing in again.</source>
        <translation>회사 디렉터리를 읽습니다(읽기 전용). 다시 로그인해야 합니다.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Allow…</source>
        <translation>허용…</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>Sign Out…</source>
        <translation>로그아웃…</translation>
    </message>
    <message>
        <source>Calendar and Gmail, read-only</source>
        <translation>캘린더와 Gmail, 읽기 전용</translation>
    </message>
    <message>
        <source>Waiting for your browser…</source>
        <translation>브라우저를 기다리는 중…</translation>
    </message>
    <message>
        <source>Sign in to see today&apos;s meetings</source>
        <translation>로그인하면 오늘의 회의를 볼 수 있습니다</translation>
    </message>
    <message>
        <source>Sign In with Google…</source>
        <translation>Google로 로그인…</translation>
    </message>
    <message>
        <source>Optional: adds Slack threads to prep notes</source>
        <translation>선택 사항: 준비 노트에 Slack 스레드를 추가합니다</translation>
    </message>
    <message>
        <source>Slack stopped accepting Quorvanta&apos;s access.</source>
        <translation>Slack이 Quorvanta의 접근을 더 이상 허용하지 않습니다.</translation>
    </message>
    <message>
        <source>Reconnect Slack…</source>
        <translation>Slack 다시 연결…</translation>
    </message>
    <message>
        <source>Connect your workspace</source>
        <translation>워크스페이스 연결</translation>
    </message>
    <message>
        <source>Sign In with Slack…</source>
        <translation>Slack으로 로그인…</translation>
    </message>
    <message>
        <source>Slack sign-in isn&apos;t available in this build.</source>
        <translation>이 빌드에서는 Slack 로그인을 사용할 수 없습니다.</translation>
    </message>
    <message>
        <source>Prep notes search only public channels from the last %1 days, for messages about a meeting&apos;s topic (change the range under AI). Messages are sent only when you click Share to Slack.</source>
        <translation>준비 노트는 최근 %1일 동안의 공개 채널에서만 회의 주제에 관한 메시지를 찾습니다(기간은 AI에서 바꿀 수 있습니다). 메시지는 Slack에 공유를 누를 때만 보내집니다.</translation>
    </message>
    <message>
        <source>Sign out of Google?</source>
        <translation>Google에서 로그아웃할까요?</translation>
    </message>
    <message>
        <source>Quorvanta will stop showing meetings and ringing alarms until you sign in again. Your own notes, prep notes, and briefings on this computer are deleted.</source>
        <translation>다시 로그인할 때까지 Quorvanta가 회의를 보여 주지 않고 알람도 울리지 않습니다. 이 컴퓨터에 있는 내 노트, 준비 노트, 브리핑은 삭제됩니다.</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>로그아웃</translation>
    </message>
    <message>
        <source>Sign out of Slack?</source>
        <translation>Slack에서 로그아웃할까요?</translation>
    </message>
    <message>
        <source>Prep notes will stop including Slack messages. Quorvanta&apos;s Slack access is revoked, and you can sign in again anytime.</source>
        <translation>준비 노트에 더 이상 Slack 메시지가 포함되지 않습니다. Quorvanta의 Slack 접근 권한이 취소되며, 언제든지 다시 로그인할 수 있습니다.</translation>
    </message>
</context>
<context>
    <name>AddScreenshotButton</name>
    <message>
        <source>Add Screenshot…</source>
        <translation>스크린샷 추가…</translation>
    </message>
</context>
<context>
    <name>AgendaRow</name>
    <message>
        <source>Now</source>
        <translation>진행 중</translation>
    </message>
    <message>
        <source>Prep note</source>
        <translation>준비 노트</translation>
    </message>
    <message>
        <source>Open in %1: %2</source>
        <translation>%1에서 열기: %2</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>참여</translation>
    </message>
</context>
<context>
    <name>AlertCoordinator</name>
    <message>
        <source>Test alert — Weekly product sync</source>
        <translation>테스트 알림 — 주간 제품 싱크</translation>
    </message>
</context>
<context>
    <name>AlertPanelContent</name>
    <message>
        <source>Starts in %1</source>
        <translation>%1 후 시작</translation>
    </message>
    <message>
        <source>Starting now</source>
        <translation>지금 시작</translation>
    </message>
    <message>
        <source>Started %1 min ago</source>
        <translation>%1분 전에 시작됨</translation>
    </message>
    <message>
        <source>All day</source>
        <translation>종일</translation>
    </message>
</context>
<context>
    <name>AlertPanelView</name>
    <message>
        <source>Meeting alert</source>
        <translation>회의 알림</translation>
    </message>
    <message>
        <source>Dismiss (Esc)</source>
        <translation>닫기 (Esc)</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Join now</source>
        <translation>지금 참여</translation>
    </message>
    <message>
        <source>Remind at start</source>
        <translation>시작할 때 다시 알림</translation>
    </message>
    <message>
        <source>Open note</source>
        <translation>노트 열기</translation>
    </message>
</context>
<context>
    <name>AlertsPane</name>
    <message>
        <source>Glass</source>
        <extracomment>The app&apos;s own alarm chime, a glass being struck.</extracomment>
        <translation>유리잔</translation>
    </message>
    <message>
        <source>Alarm Clock</source>
        <translation>알람 시계</translation>
    </message>
    <message>
        <source>Bell</source>
        <translation>벨</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>완료음</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>메시지</translation>
    </message>
    <message>
        <source>Instant Message</source>
        <translation>인스턴트 메시지</translation>
    </message>
    <message>
        <source>Incoming Call</source>
        <translation>전화 수신</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>주의</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>When the meeting starts</source>
        <translation>회의가 시작될 때</translation>
    </message>
    <message>
        <source>1 minute before</source>
        <translation>1분 전</translation>
    </message>
    <message numerus="yes">
        <source>%n minutes before</source>
        <translation>
            <numerusform>%n분 전</numerusform>
        </translation>
    </message>
    <message>
        <source>Once</source>
        <translation>한 번</translation>
    </message>
    <message numerus="yes">
        <source>%n times</source>
        <translation>
            <numerusform>%n번</numerusform>
        </translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>알 수 없음</translation>
    </message>
    <message>
        <source>On</source>
        <translation>켜짐</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>꺼짐</translation>
    </message>
    <message>
        <source>Notification and panel dot</source>
        <translation>알림과 패널 점</translation>
    </message>
    <message>
        <source>Panel dot only</source>
        <translation>패널 점만</translation>
    </message>
    <message>
        <source>Meeting Alarm</source>
        <translation>회의 알람</translation>
    </message>
    <message>
        <source>Ring</source>
        <translation>알람 시점</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>소리</translation>
    </message>
    <message>
        <source>Preview sound</source>
        <translation>소리 미리 듣기</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>반복</translation>
    </message>
    <message>
        <source>Also show a notification</source>
        <translation>알림도 표시</translation>
    </message>
    <message>
        <source>Try it</source>
        <translation>사용해 보기</translation>
    </message>
    <message>
        <source>Test Alert</source>
        <translation>알람 테스트</translation>
    </message>
    <message>
        <source>Morning Briefing</source>
        <translation>아침 브리핑</translation>
    </message>
    <message>
        <source>Morning briefing</source>
        <translation>아침 브리핑</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>Nudge</source>
        <translation>알림 방식</translation>
    </message>
    <message>
        <source>Skip days without meetings</source>
        <translation>회의 없는 날은 건너뛰기</translation>
    </message>
    <message>
        <source>Show Today&apos;s Briefing</source>
        <translation>오늘의 브리핑 보기</translation>
    </message>
    <message>
        <source>A short summary of today&apos;s meetings and what to remember. The notification is silent and only shown in the morning; the dot goes away when you open Quorvanta.</source>
        <translation>오늘의 회의와 기억할 내용을 짧게 요약합니다. 알림은 소리 없이 아침에만 표시되며, Quorvanta를 열면 점이 사라집니다.</translation>
    </message>
    <message>
        <source>Quiet Times</source>
        <translation>조용한 시간</translation>
    </message>
    <message>
        <source>Stay silent during Do Not Disturb</source>
        <translation>방해 금지 모드에서는 울리지 않기</translation>
    </message>
    <message>
        <source>Do Not Disturb status</source>
        <translation>방해 금지 상태</translation>
    </message>
    <message>
        <source>Alarms also stay silent while your computer is locked or its display is asleep. If you&apos;re back before the meeting starts, it rings then. During Do Not Disturb, a silent notification is left in the notification list.</source>
        <translation>컴퓨터가 잠겨 있거나 화면이 꺼져 있을 때도 알람이 울리지 않습니다. 회의 시작 전에 돌아오면 그때 울립니다. 방해 금지 모드에서는 알림 목록에 소리 없는 알림이 남습니다.</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>Some note edits can&apos;t be saved.</source>
        <translation>일부 노트 편집 내용을 저장할 수 없습니다.</translation>
    </message>
    <message>
        <source>The disk may be full. If you quit now, the edits are lost.</source>
        <translation>디스크가 가득 찼을 수 있습니다. 지금 종료하면 편집 내용이 사라집니다.</translation>
    </message>
    <message>
        <source>Quit Anyway</source>
        <translation>그래도 종료</translation>
    </message>
    <message>
        <source>Don&apos;t Quit</source>
        <translation>종료하지 않음</translation>
    </message>
</context>
<context>
    <name>AppModel</name>
    <message>
        <source>Connected</source>
        <translation>연결됨</translation>
    </message>
    <message>
        <source>Your account&apos;s data couldn&apos;t be removed from this computer yet. Is the disk full? Quorvanta keeps trying.</source>
        <translation>계정 데이터를 아직 이 컴퓨터에서 지우지 못했습니다. 디스크가 가득 찼나요? Quorvanta가 계속 다시 시도합니다.</translation>
    </message>
    <message>
        <source>The previous account&apos;s data couldn&apos;t be removed from this computer yet, so no account is shown. Is the disk full? Quorvanta keeps trying.</source>
        <translation>이전 계정의 데이터를 아직 이 컴퓨터에서 지우지 못해 계정을 표시하지 않습니다. 디스크가 가득 찼나요? Quorvanta가 계속 다시 시도합니다.</translation>
    </message>
    <message>
        <source>Settings were reset</source>
        <translation>설정이 초기화되었습니다</translation>
    </message>
    <message>
        <source>Quorvanta couldn&apos;t read its settings file and started with fresh settings. The old file was kept as “%1”.</source>
        <translation>Quorvanta가 설정 파일을 읽을 수 없어 새 설정으로 시작했습니다. 이전 파일은 “%1”(으)로 보관했습니다.</translation>
    </message>
    <message>
        <source>Settings file kept aside</source>
        <translation>설정 파일을 따로 보관했습니다</translation>
    </message>
    <message>
        <source>Quorvanta&apos;s settings file was changed into one it can&apos;t read. Quorvanta kept its settings and saved them again; the changed file was kept as “%1”.</source>
        <translation>Quorvanta 설정 파일이 읽을 수 없는 내용으로 바뀌었습니다. Quorvanta는 지금의 설정을 유지해 다시 저장했고, 바뀐 파일은 “%1”(으)로 보관했습니다.</translation>
    </message>
    <message>
        <source>Offline. Showing the last known schedule.</source>
        <translation>오프라인 상태입니다. 마지막으로 확인한 일정을 표시합니다.</translation>
    </message>
    <message>
        <source>Offline. Can&apos;t load that day right now.</source>
        <translation>오프라인 상태입니다. 지금은 그날의 일정을 불러올 수 없습니다.</translation>
    </message>
    <message>
        <source>Offline. The note will be made when you&apos;re back online.</source>
        <translation>오프라인 상태입니다. 다시 연결되면 노트를 만듭니다.</translation>
    </message>
    <message>
        <source>Your saved note edits can&apos;t be read. New edits are kept until you quit but aren&apos;t saved.</source>
        <translation>저장된 노트 편집 내용을 읽을 수 없습니다. 새 편집 내용은 앱을 종료할 때까지 유지되지만 저장되지 않습니다.</translation>
    </message>
    <message>
        <source>Some note edits couldn&apos;t be saved when Quorvanta last ended (the disk may have been full), and are lost.</source>
        <translation>Quorvanta가 지난번 종료될 때 일부 노트 편집 내용을 저장하지 못해(디스크가 가득 찼을 수 있습니다) 편집 내용이 사라졌습니다.</translation>
    </message>
</context>
<context>
    <name>AppModelSearch</name>
    <message>
        <source>Nothing in your meetings or notes matches that yet.</source>
        <translation>아직 회의나 메모 중에 맞는 내용이 없습니다.</translation>
    </message>
</context>
<context>
    <name>AppMoveBanner</name>
    <message>
        <source>Quorvanta is running from a temporary location, so it can&apos;t update itself or start at login.</source>
        <translation>Quorvanta가 임시 위치에서 실행 중이어서 스스로 업데이트하거나 로그인할 때 시작할 수 없습니다.</translation>
    </message>
    <message>
        <source>Quorvanta is running from removable or read-only media, so it can&apos;t update itself or start at login.</source>
        <translation>Quorvanta가 이동식 또는 읽기 전용 미디어에서 실행 중이어서 스스로 업데이트하거나 로그인할 때 시작할 수 없습니다.</translation>
    </message>
    <message>
        <source>Install Quorvanta</source>
        <translation>Quorvanta 설치</translation>
    </message>
    <message>
        <source>Couldn&apos;t move Quorvanta: %1</source>
        <translation>Quorvanta를 옮기지 못했습니다: %1</translation>
    </message>
    <message>
        <source>Moving</source>
        <translation>옮기는 중</translation>
    </message>
</context>
<context>
    <name>AppMover</name>
    <message>
        <source>No install folder Quorvanta can write to.</source>
        <translation>Quorvanta가 쓸 수 있는 설치 폴더가 없습니다.</translation>
    </message>
</context>
<context>
    <name>AttendeeBrief</name>
    <message>
        <source>1 meeting this year · last %1%2</source>
        <translation>올해 미팅 1회 · 최근 %1%2</translation>
    </message>
    <message>
        <source>%1 meetings this year · last %2%3</source>
        <translation>올해 미팅 %1회 · 최근 %2%3</translation>
    </message>
    <message>
        <source>First meeting</source>
        <translation>첫 미팅</translation>
    </message>
    <message>
        <source>%1 meeting</source>
        <translation>%1 미팅</translation>
    </message>
    <message>
        <source>%1st</source>
        <translation>%1번째</translation>
    </message>
    <message>
        <source>%1nd</source>
        <translation>%1번째</translation>
    </message>
    <message>
        <source>%1rd</source>
        <translation>%1번째</translation>
    </message>
    <message>
        <source>%1th</source>
        <translation>%1번째</translation>
    </message>
</context>
<context>
    <name>AttendeeNames</name>
    <message>
        <source>+%1</source>
        <translation>외 %1명</translation>
    </message>
</context>
<context>
    <name>AuthError</name>
    <message>
        <source>Access was denied in the browser.</source>
        <translation>브라우저에서 접근이 거부되었습니다.</translation>
    </message>
    <message>
        <source>Sign-in failed: </source>
        <translation>로그인 실패: </translation>
    </message>
    <message>
        <source>Not signed in to Google.</source>
        <translation>Google에 로그인되어 있지 않습니다.</translation>
    </message>
    <message>
        <source>Your Google session expired. Please sign in again.</source>
        <translation>Google 세션이 만료되었습니다. 다시 로그인하세요.</translation>
    </message>
    <message>
        <source>Sign-in was cancelled.</source>
        <translation>로그인이 취소되었습니다.</translation>
    </message>
    <message>
        <source>Sign-in timed out. Please try again.</source>
        <translation>로그인 시간이 초과되었습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Sign-in response didn&apos;t match the request. Please try again.</source>
        <translation>로그인 응답이 요청과 일치하지 않습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>The sign-in response had no authorization code.</source>
        <translation>로그인 응답에 인증 코드가 없습니다.</translation>
    </message>
    <message>
        <source>Google didn&apos;t return a refresh token. Remove Quorvanta at myaccount.google.com/permissions and sign in again.</source>
        <translation>Google이 갱신 토큰을 보내지 않았습니다. myaccount.google.com/permissions에서 Quorvanta를 제거한 뒤 다시 로그인하세요.</translation>
    </message>
    <message>
        <source>Quorvanta needs calendar access. Sign in again and tick the Calendar checkbox.</source>
        <translation>Quorvanta에는 캘린더 접근 권한이 필요합니다. 다시 로그인하고 캘린더 체크박스를 선택하세요.</translation>
    </message>
</context>
<context>
    <name>CalendarFetch</name>
    <message>
        <source>Some calendars didn&apos;t update. Showing their last known meetings.</source>
        <translation>일부 캘린더를 업데이트하지 못했습니다. 마지막으로 확인한 회의를 표시합니다.</translation>
    </message>
</context>
<context>
    <name>CancellationError</name>
    <message>
        <source>The operation was cancelled.</source>
        <translation>작업이 취소되었습니다.</translation>
    </message>
</context>
<context>
    <name>ConnectGoogleView</name>
    <message>
        <source>Connect Google Calendar</source>
        <translation>Google 캘린더 연결</translation>
    </message>
    <message>
        <source>See today&apos;s meetings, get a chime before each one, and walk in with a prep note from related email and Slack.</source>
        <translation>오늘의 회의를 확인하고, 회의마다 시작 전에 알림음을 받고, 관련 이메일과 Slack으로 만든 준비 노트를 들고 회의에 들어가세요.</translation>
    </message>
    <message>
        <source>Google sign-in isn&apos;t set up in this build.</source>
        <translation>이 빌드에는 Google 로그인이 설정되어 있지 않습니다.</translation>
    </message>
    <message>
        <source>Set oauth.google.clientID in %1 and restart Quorvanta. “Using your own accounts” in the README tells how to get a client id.</source>
        <translation>%1 파일에 oauth.google.clientID를 설정하고 Quorvanta를 다시 시작하세요. 클라이언트 ID를 받는 방법은 README의 “Using your own accounts” 부분에 있습니다.</translation>
    </message>
    <message>
        <source>Finish signing in in your browser…</source>
        <translation>브라우저에서 로그인을 마치세요…</translation>
    </message>
    <message>
        <source>If Google says it hasn&apos;t verified this app, click Advanced → Go to Quorvanta.</source>
        <translation>Google에서 이 앱이 확인되지 않았다고 하면 고급 → Quorvanta(으)로 이동을 클릭하세요.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Google로 로그인</translation>
    </message>
    <message>
        <source>Signing in</source>
        <translation>로그인하는 중</translation>
    </message>
</context>
<context>
    <name>CopyButton</name>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>복사됨</translation>
    </message>
</context>
<context>
    <name>DayNavigator</name>
    <message>
        <source>Previous day (←)</source>
        <translation>이전 날 (←)</translation>
    </message>
    <message>
        <source>Next day (→)</source>
        <translation>다음 날 (→)</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>Back to today (T)</source>
        <translation>오늘로 돌아가기 (T)</translation>
    </message>
</context>
<context>
    <name>DayStats</name>
    <message>
        <source>%1 h</source>
        <comment>whole hours</comment>
        <translation>%1시간</translation>
    </message>
    <message>
        <source>%1 h</source>
        <comment>hours with one decimal</comment>
        <translation>%1시간</translation>
    </message>
</context>
<context>
    <name>DayStrip</name>
    <message>
        <source>+%1</source>
        <translation>+%1</translation>
    </message>
    <message>
        <source>All day</source>
        <translation>종일</translation>
    </message>
    <message>
        <source>Hide briefing</source>
        <translation>브리핑 숨기기</translation>
    </message>
    <message>
        <source>Show briefing</source>
        <translation>브리핑 보기</translation>
    </message>
</context>
<context>
    <name>DayTitle</name>
    <message>
        <source>Yesterday</source>
        <translation>어제</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>내일</translation>
    </message>
    <message>
        <source>No meetings yesterday</source>
        <translation>어제는 회의가 없었습니다</translation>
    </message>
    <message>
        <source>No meetings today</source>
        <translation>오늘은 회의가 없습니다</translation>
    </message>
    <message>
        <source>No meetings tomorrow</source>
        <translation>내일은 회의가 없습니다</translation>
    </message>
    <message>
        <source>No meetings on %1</source>
        <translation>%1에는 회의가 없습니다</translation>
    </message>
</context>
<context>
    <name>DecodingError</name>
    <message>
        <source>The data couldn’t be read because it is missing.</source>
        <translation>데이터가 없어 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The data couldn’t be read because it isn’t in the correct format.</source>
        <translation>데이터 형식이 올바르지 않아 읽을 수 없습니다.</translation>
    </message>
</context>
<context>
    <name>DisclosureHeader</name>
    <message>
        <source>Collapse</source>
        <translation>접기</translation>
    </message>
    <message>
        <source>Expand</source>
        <translation>펼치기</translation>
    </message>
</context>
<context>
    <name>EarlierToggle</name>
    <message>
        <source>Earlier</source>
        <translation>지난 일정</translation>
    </message>
</context>
<context>
    <name>EditableNote</name>
    <message>
        <source>More</source>
        <translation>더 보기</translation>
    </message>
    <message>
        <source>Less</source>
        <translation>접기</translation>
    </message>
</context>
<context>
    <name>EmptyAgenda</name>
    <message>
        <source>Loading your calendar…</source>
        <translation>캘린더를 불러오는 중…</translation>
    </message>
    <message>
        <source>Just a moment.</source>
        <translation>잠시만 기다려 주세요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t load your calendar</source>
        <translation>캘린더를 불러오지 못했습니다</translation>
    </message>
    <message>
        <source>You&apos;re done for today</source>
        <translation>오늘 일정을 모두 마쳤어요</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Click me</source>
        <translation>눌러 보세요</translation>
    </message>
</context>
<context>
    <name>EmptyScene</name>
    <message>
        <source>Your calendar went to the beach.</source>
        <translation>캘린더가 해변으로 휴가를 떠났어요.</translation>
    </message>
    <message>
        <source>Even the calendar is napping.</source>
        <translation>캘린더도 낮잠 중이에요.</translation>
    </message>
    <message>
        <source>Clear skies. Nothing on the radar.</source>
        <translation>맑은 하늘, 레이더에 잡히는 일정이 없어요.</translation>
    </message>
    <message>
        <source>Coffee first. Meetings never.</source>
        <translation>커피 먼저, 회의는 없음.</translation>
    </message>
    <message>
        <source>Smooth sailing ahead.</source>
        <translation>순조로운 항해가 기다려요.</translation>
    </message>
    <message>
        <source>Stretch it out. Your schedule already did.</source>
        <translation>기지개 한번 켜요. 일정은 이미 느긋하네요.</translation>
    </message>
    <message>
        <source>Free time unlocked.</source>
        <translation>자유 시간 잠금 해제!</translation>
    </message>
    <message>
        <source>Plenty of room to grow a big idea.</source>
        <translation>큰 아이디어를 키우기에 넉넉한 하루예요.</translation>
    </message>
    <message>
        <source>Gone fishing. The meetings got away.</source>
        <translation>낚시 갔어요. 회의는 다 놓쳤네요.</translation>
    </message>
    <message>
        <source>No rush today. Nobody&apos;s waiting on you.</source>
        <translation>오늘은 서두를 것 없어요. 기다리는 사람도 없어요.</translation>
    </message>
    <message>
        <source>Go fetch some free time.</source>
        <translation>자유 시간을 물어 오세요.</translation>
    </message>
    <message>
        <source>That&apos;s a wrap. Every meeting done.</source>
        <translation>끝! 모든 회의를 마쳤어요.</translation>
    </message>
    <message>
        <source>Meeting marathon: complete.</source>
        <translation>회의 마라톤 완주!</translation>
    </message>
    <message>
        <source>Clock out. The meetings already did.</source>
        <translation>퇴근하세요. 회의들은 벌써 퇴근했어요.</translation>
    </message>
    <message>
        <source>Nice work today.</source>
        <translation>오늘 수고 많았어요.</translation>
    </message>
</context>
<context>
    <name>FeedbackAttachments</name>
    <message>
        <source>Up to %1 screenshots.</source>
        <translation>스크린샷은 최대 %1개까지 첨부할 수 있습니다.</translation>
    </message>
</context>
<context>
    <name>FeedbackImage</name>
    <message>
        <source>This file is not an image Quorvanta can read.</source>
        <translation>Quorvanta에서 읽을 수 있는 이미지 파일이 아닙니다.</translation>
    </message>
    <message>
        <source>This image is too large to attach.</source>
        <translation>이미지가 너무 커서 첨부할 수 없습니다.</translation>
    </message>
    <message>
        <source>This image is empty.</source>
        <translation>빈 이미지입니다.</translation>
    </message>
    <message>
        <source>SVG images can&apos;t be attached. Use a PNG, JPEG, GIF, BMP or WebP image.</source>
        <translation>SVG 이미지는 첨부할 수 없습니다. PNG, JPEG, GIF, BMP 또는 WebP 이미지를 사용하세요.</translation>
    </message>
    <message>
        <source>This image could not be prepared for sending.</source>
        <translation>이미지를 보낼 수 있도록 준비하지 못했습니다.</translation>
    </message>
</context>
<context>
    <name>FeedbackMessageEditor</name>
    <message>
        <source>Message</source>
        <translation>메시지</translation>
    </message>
</context>
<context>
    <name>FeedbackView</name>
    <message>
        <source>Prep note</source>
        <translation>준비 노트</translation>
    </message>
    <message>
        <source>Daily briefing</source>
        <translation>데일리 브리핑</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>검색</translation>
    </message>
    <message>
        <source>Agenda</source>
        <translation>일정</translation>
    </message>
    <message>
        <source>Sign-in</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>Share to Slack</source>
        <translation>Slack에 공유</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>What happened, or what would make Quorvanta better?</source>
        <translation>무슨 일이 있었나요? Quorvanta가 어떻게 나아지면 좋을까요?</translation>
    </message>
    <message>
        <source>About: %1</source>
        <translation>관련 화면: %1</translation>
    </message>
    <message>
        <source>Include my email (%1) so you can reply</source>
        <translation>답장을 받을 수 있도록 내 이메일(%1) 포함</translation>
    </message>
    <message>
        <source>Attach diagnostics (settings and recent app log)</source>
        <translation>진단 정보 첨부(설정 및 최근 앱 로그)</translation>
    </message>
    <message>
        <source>Logs contain no note, email, or Slack content, and no keys or tokens.</source>
        <translation>로그에는 노트, 이메일, Slack 내용이나 키, 토큰이 들어 있지 않습니다.</translation>
    </message>
    <message>
        <source>What you write and the screenshots are sent as-is — check they show nothing private.</source>
        <translation>작성한 내용과 스크린샷은 그대로 전송됩니다. 개인 정보가 보이지 않는지 확인하세요.</translation>
    </message>
    <message>
        <source>What you write is sent as-is, along with which screen you were on.</source>
        <translation>작성한 내용은 보고 있던 화면 정보와 함께 그대로 전송됩니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t open your mail app. Please email %1.</source>
        <translation>메일 앱을 열 수 없습니다. %1(으)로 메일을 보내 주세요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t open your mail app.</source>
        <translation>메일 앱을 열 수 없습니다.</translation>
    </message>
    <message>
        <source>Crash &amp; error reports are off, so this opens an email instead.</source>
        <translation>충돌 및 오류 보고가 꺼져 있어 대신 이메일을 엽니다.</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>보내는 중…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>보내기</translation>
    </message>
    <message>
        <source>Write Email…</source>
        <translation>이메일 쓰기…</translation>
    </message>
    <message>
        <source>Thanks! Your feedback was sent.</source>
        <translation>감사합니다! 피드백을 보냈습니다.</translation>
    </message>
    <message>
        <source>or paste with Ctrl+V, or drop images here</source>
        <translation>또는 Ctrl+V로 붙여넣거나 이미지를 여기에 끌어 놓으세요</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>…and %1 more.</source>
        <translation>…외 %1개</translation>
    </message>
    <message>
        <source>Choose screenshots to attach</source>
        <translation>첨부할 스크린샷 선택</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</source>
        <translation>이미지 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</translation>
    </message>
</context>
<context>
    <name>FeedbackWindowController</name>
    <message>
        <source>Send Feedback</source>
        <translation>피드백 보내기</translation>
    </message>
</context>
<context>
    <name>FileError</name>
    <message>
        <source>The existing file was kept: it could not be read or set aside (%1).</source>
        <translation>기존 파일을 읽거나 옮겨 둘 수 없어 그대로 두었습니다(%1).</translation>
    </message>
</context>
<context>
    <name>FreeTimeRow</name>
    <message>
        <source>%1 hr</source>
        <translation>%1시간</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1시간 %2분</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1분</translation>
    </message>
    <message>
        <source>until %1</source>
        <translation>%1까지</translation>
    </message>
    <message>
        <source>Free</source>
        <translation>빈 시간</translation>
    </message>
    <message>
        <source>·</source>
        <translation>·</translation>
    </message>
</context>
<context>
    <name>GeneralPane</name>
    <message>
        <source>Startup</source>
        <translation>시작</translation>
    </message>
    <message>
        <source>Launch Quorvanta at login</source>
        <translation>로그인할 때 Quorvanta 실행</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>System</source>
        <translation>시스템</translation>
    </message>
    <message>
        <source>Restart Quorvanta to apply</source>
        <translation>적용하려면 Quorvanta를 다시 시작하세요</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>지금 다시 시작</translation>
    </message>
    <message>
        <source>Panel</source>
        <translation>패널</translation>
    </message>
    <message>
        <source>Show the next meeting&apos;s time and title</source>
        <translation>다음 회의의 시간과 제목 표시</translation>
    </message>
    <message>
        <source>When nothing is left on today&apos;s calendar, the panel shows a smiling calendar.</source>
        <translation>오늘 캘린더에 남은 일정이 없으면 패널에 웃는 캘린더가 표시됩니다.</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>캘린더</translation>
    </message>
    <message>
        <source>Include all calendars shown in Google Calendar</source>
        <translation>Google 캘린더에 표시되는 모든 캘린더 포함</translation>
    </message>
    <message>
        <source>Hide meetings I&apos;ve declined</source>
        <translation>거절한 회의 숨기기</translation>
    </message>
    <message>
        <source>Quit Quorvanta</source>
        <translation>Quorvanta 종료</translation>
    </message>
    <message>
        <source>Alarms and the morning briefing stop until you open Quorvanta again. Shortcut: Ctrl+Q in the popup.</source>
        <translation>Quorvanta를 다시 열 때까지 알람과 아침 브리핑이 멈춥니다. 단축키: 팝업에서 Ctrl+Q.</translation>
    </message>
</context>
<context>
    <name>GmailService</name>
    <message>
        <source>(no subject)</source>
        <translation>(제목 없음)</translation>
    </message>
    <message>
        <source>Unknown sender</source>
        <translation>알 수 없는 발신자</translation>
    </message>
</context>
<context>
    <name>GoogleAPI</name>
    <message>
        <source>Google API error (HTTP %1).</source>
        <translation>Google API 오류입니다(HTTP %1).</translation>
    </message>
</context>
<context>
    <name>GoogleAPIError</name>
    <message>
        <source>Quorvanta is missing a Google permission. Sign out and sign in again, allowing all requested access.</source>
        <translation>Quorvanta에 Google 권한이 없습니다. 로그아웃한 뒤 요청된 모든 권한을 허용하여 다시 로그인하세요.</translation>
    </message>
</context>
<context>
    <name>GoogleAuth</name>
    <message>
        <source>This build of Quorvanta has no Google sign-in configured. Download it again from quorvanta.app.</source>
        <translation>이 Quorvanta 빌드에는 Google 로그인이 설정되어 있지 않습니다. quorvanta.app에서 다시 다운로드하세요.</translation>
    </message>
</context>
<context>
    <name>HeroCard</name>
    <message>
        <source>All day</source>
        <translation>종일</translation>
    </message>
    <message>
        <source>Hide note</source>
        <translation>노트 숨기기</translation>
    </message>
    <message>
        <source>Prep note</source>
        <translation>준비 노트</translation>
    </message>
    <message>
        <source>Read note</source>
        <translation>노트 읽기</translation>
    </message>
    <message>
        <source>Preparing…</source>
        <translation>준비 중…</translation>
    </message>
    <message>
        <source>Join %1</source>
        <translation>%1 참여</translation>
    </message>
</context>
<context>
    <name>HostBadge</name>
    <message>
        <source>You&apos;re hosting</source>
        <translation>내가 주최하는 회의</translation>
    </message>
    <message>
        <source>Hosting</source>
        <translation>주최</translation>
    </message>
</context>
<context>
    <name>JoinButton</name>
    <message>
        <source>Join %1</source>
        <translation>%1 참여</translation>
    </message>
</context>
<context>
    <name>KavriError</name>
    <message>
        <source>Kavri returned an empty response.</source>
        <translation>Kavri가 빈 응답을 반환했습니다.</translation>
    </message>
    <message>
        <source>Vextara rate limit or quota reached. Try again shortly.</source>
        <translation>Vextara 사용 한도에 도달했습니다. 잠시 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Quorvanta AI sign-in expired. Try again.</source>
        <translation>Quorvanta AI 로그인이 만료되었습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Kavri API error (%1): %2</source>
        <translation>Kavri API 오류 (%1): %2</translation>
    </message>
</context>
<context>
    <name>KavriMark</name>
    <message>
        <source>Kavri</source>
        <translation>Kavri</translation>
    </message>
</context>
<context>
    <name>KeychainError</name>
    <message>
        <source>Keychain error %1</source>
        <translation>키체인 오류 %1</translation>
    </message>
    <message>
        <source>The specified item could not be found in the keyring.</source>
        <translation>키링에서 항목을 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>No keyring is available. Install and start a Secret Service provider such as GNOME Keyring.</source>
        <translation>사용할 수 있는 키링이 없습니다. GNOME Keyring 같은 Secret Service 제공자를 설치하고 실행하세요.</translation>
    </message>
    <message>
        <source>The keyring is locked. Unlock it and try again.</source>
        <translation>키링이 잠겨 있습니다. 잠금을 해제한 뒤 다시 시도하세요.</translation>
    </message>
    <message>
        <source>The keyring could not be unlocked.</source>
        <translation>키링의 잠금을 해제할 수 없습니다.</translation>
    </message>
</context>
<context>
    <name>LoadingPlaceholder</name>
    <message>
        <source>Preparing the prep note</source>
        <translation>준비 노트를 만드는 중</translation>
    </message>
</context>
<context>
    <name>Log</name>
    <message>
        <source>Unknown error.</source>
        <translation>알 수 없는 오류입니다.</translation>
    </message>
</context>
<context>
    <name>LoginItem</name>
    <message>
        <source>Starting at login isn&apos;t available in this build.</source>
        <translation>이 빌드에서는 로그인 시 시작을 사용할 수 없습니다.</translation>
    </message>
</context>
<context>
    <name>LoopbackServer</name>
    <message>
        <source>You&apos;re connected</source>
        <translation>연결되었습니다</translation>
    </message>
    <message>
        <source>Sign-in didn&apos;t complete</source>
        <translation>로그인이 완료되지 않았습니다</translation>
    </message>
    <message>
        <source>You can close this tab. Return to Quorvanta in the panel to finish.</source>
        <translation>이 탭을 닫아도 됩니다. 패널의 Quorvanta로 돌아가 마무리하세요.</translation>
    </message>
    <message>
        <source>Return to Quorvanta and try again.</source>
        <translation>Quorvanta로 돌아가 다시 시도하세요.</translation>
    </message>
</context>
<context>
    <name>ManagedError</name>
    <message>
        <source>The Quorvanta AI service is not configured.</source>
        <translation>Quorvanta AI 서비스가 설정되어 있지 않습니다.</translation>
    </message>
</context>
<context>
    <name>MapProvider</name>
    <message>
        <source>Google Maps</source>
        <translation>Google 지도</translation>
    </message>
    <message>
        <source>Naver Map</source>
        <translation>네이버 지도</translation>
    </message>
</context>
<context>
    <name>MeetingContextMenu</name>
    <message>
        <source>Copy Join Link</source>
        <translation>참여 링크 복사</translation>
    </message>
    <message>
        <source>Copy Location</source>
        <translation>장소 복사</translation>
    </message>
    <message>
        <source>Open in Google Calendar</source>
        <translation>Google 캘린더에서 열기</translation>
    </message>
</context>
<context>
    <name>MeetingCount</name>
    <message>
        <source>1 meeting</source>
        <translation>회의 1개</translation>
    </message>
    <message>
        <source>%1 meetings</source>
        <translation>회의 %1개</translation>
    </message>
</context>
<context>
    <name>MeetingProvider</name>
    <message>
        <source>Video call</source>
        <translation>화상 통화</translation>
    </message>
</context>
<context>
    <name>MenuBarIcons</name>
    <message>
        <source>No more meetings today</source>
        <translation>오늘은 더 이상 회의가 없습니다</translation>
    </message>
</context>
<context>
    <name>MenuBarTitle</name>
    <message>
        <source>Now ·</source>
        <translation>진행 중 ·</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1분 후</translation>
    </message>
</context>
<context>
    <name>MenuContentView</name>
    <message>
        <source>Agenda</source>
        <translation>일정</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>검색 결과</translation>
    </message>
    <message>
        <source>Refresh (Ctrl+R)</source>
        <translation>새로 고침 (Ctrl+R)</translation>
    </message>
    <message>
        <source>Send Feedback</source>
        <translation>피드백 보내기</translation>
    </message>
    <message>
        <source>Settings (Ctrl+,)</source>
        <translation>설정 (Ctrl+,)</translation>
    </message>
    <message>
        <source>Refreshing</source>
        <translation>새로 고치는 중</translation>
    </message>
</context>
<context>
    <name>MiniSpinner</name>
    <message>
        <source>Loading</source>
        <translation>불러오는 중</translation>
    </message>
</context>
<context>
    <name>MorningBriefCard</name>
    <message>
        <source>Free %1–%2</source>
        <translation>여유 %1–%2</translation>
    </message>
    <message>
        <source>Open this meeting&apos;s prep note</source>
        <translation>이 회의의 준비 노트 열기</translation>
    </message>
    <message>
        <source>%1  %2</source>
        <translation>%1  %2</translation>
    </message>
    <message>
        <source>What was off about this briefing?</source>
        <translation>이 브리핑에서 어떤 점이 아쉬웠나요?</translation>
    </message>
    <message>
        <source>Putting the day together…</source>
        <translation>하루 일정을 정리하는 중…</translation>
    </message>
    <message>
        <source>Couldn&apos;t write the summary.</source>
        <translation>요약을 작성하지 못했습니다.</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Regenerate</source>
        <translation>다시 만들기</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>Sources</source>
        <translation>출처</translation>
    </message>
</context>
<context>
    <name>NoteEditor</name>
    <message>
        <source>Note</source>
        <translation>노트</translation>
    </message>
</context>
<context>
    <name>NoteTextView</name>
    <message>
        <source>Click to edit — your changes are kept when the note is refreshed</source>
        <translation>클릭하여 편집 — 노트를 새로 고쳐도 변경 내용은 유지됩니다</translation>
    </message>
</context>
<context>
    <name>NotificationRequest</name>
    <message>
        <source>All day</source>
        <translation>종일</translation>
    </message>
    <message>
        <source>Remind at start</source>
        <translation>시작할 때 다시 알림</translation>
    </message>
    <message>
        <source>Open note</source>
        <translation>노트 열기</translation>
    </message>
    <message>
        <source>Starting now · %1</source>
        <translation>지금 시작 · %1</translation>
    </message>
    <message>
        <source>Starts in %1 min · %2</source>
        <translation>%1분 후 시작 · %2</translation>
    </message>
    <message>
        <source>Your day: %1</source>
        <translation>오늘 일정: %1</translation>
    </message>
    <message>
        <source>Your day: %1 · %2 to remember</source>
        <translation>오늘 일정: %1 · 기억할 일 %2개</translation>
    </message>
    <message>
        <source>Open Quorvanta for today&apos;s briefing.</source>
        <translation>Quorvanta를 열어 오늘의 브리핑을 확인하세요.</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>참여</translation>
    </message>
    <message>
        <source>Open Quorvanta</source>
        <translation>Quorvanta 열기</translation>
    </message>
</context>
<context>
    <name>PeopleBriefList</name>
    <message>
        <source>People</source>
        <translation>참석자</translation>
    </message>
    <message>
        <source>Show all %1 people</source>
        <translation>참석자 %1명 모두 보기</translation>
    </message>
    <message>
        <source>Click for more</source>
        <translation>클릭하면 더 보기</translation>
    </message>
    <message>
        <source>No meetings together in the last 12 months</source>
        <translation>최근 12개월 동안 함께한 회의 없음</translation>
    </message>
    <message>
        <source>Last: %1</source>
        <translation>최근: %1</translation>
    </message>
</context>
<context>
    <name>PersonBriefRow</name>
    <message>
        <source>External</source>
        <translation>외부</translation>
    </message>
    <message>
        <source>Catching up on your history…</source>
        <translation>지난 기록을 살펴보는 중…</translation>
    </message>
</context>
<context>
    <name>PlaceLink</name>
    <message>
        <source>Leaving “%1” when it ends, you&apos;d arrive about %2 min late (by car, estimated from distance).</source>
        <translation>“%1” 회의가 끝나고 출발하면 약 %2분 늦게 도착합니다(자동차 기준, 거리로 추정).</translation>
    </message>
    <message>
        <source>Leaving “%1” when it ends, you&apos;d arrive about %2 min late (by car).</source>
        <translation>“%1” 회의가 끝나고 출발하면 약 %2분 늦게 도착합니다(자동차 기준).</translation>
    </message>
    <message>
        <source>Open in %1</source>
        <translation>%1에서 열기</translation>
    </message>
    <message>
        <source>Open map</source>
        <translation>지도 열기</translation>
    </message>
    <message>
        <source>Open link</source>
        <translation>링크 열기</translation>
    </message>
</context>
<context>
    <name>PopoverAgenda</name>
    <message>
        <source>Rest of today</source>
        <translation>오늘 남은 일정</translation>
    </message>
    <message>
        <source>No meetings today</source>
        <translation>오늘은 회의가 없습니다</translation>
    </message>
    <message>
        <source>Your day</source>
        <translation>오늘 하루</translation>
    </message>
    <message>
        <source>Day recap</source>
        <translation>하루 돌아보기</translation>
    </message>
    <message>
        <source>Day ahead</source>
        <translation>다가올 하루</translation>
    </message>
</context>
<context>
    <name>PrepNote</name>
    <message>
        <source>1 email</source>
        <translation>이메일 1개</translation>
    </message>
    <message>
        <source>%1 emails</source>
        <translation>이메일 %1개</translation>
    </message>
    <message>
        <source>1 Slack message</source>
        <translation>Slack 메시지 1개</translation>
    </message>
    <message>
        <source>%1 Slack messages</source>
        <translation>Slack 메시지 %1개</translation>
    </message>
    <message>
        <source>From the invite only</source>
        <translation>초대장 내용만 참고</translation>
    </message>
    <message>
        <source>From %1</source>
        <translation>참고: %1</translation>
    </message>
</context>
<context>
    <name>PrepNoteCard</name>
    <message>
        <source>PREP NOTE</source>
        <translation>준비 노트</translation>
    </message>
    <message>
        <source>What was off about this prep note?</source>
        <translation>이 준비 노트에서 무엇이 잘못됐나요?</translation>
    </message>
    <message>
        <source>Share to Slack…</source>
        <translation>Slack에 공유…</translation>
    </message>
    <message>
        <source>Regenerate (your edits are kept)</source>
        <translation>다시 만들기 (내가 고친 내용은 유지됨)</translation>
    </message>
    <message>
        <source>Regenerate</source>
        <translation>다시 만들기</translation>
    </message>
    <message>
        <source>Edited %1</source>
        <translation>%1에 수정함</translation>
    </message>
    <message>
        <source>Add your notes…</source>
        <translation>메모를 추가하세요…</translation>
    </message>
    <message>
        <source>Prep notes are written by the AI service, which isn&apos;t set up yet. You can still write your own notes below.</source>
        <translation>준비 노트는 AI 서비스가 작성하는데, 아직 설정되지 않았습니다. 아래에 직접 메모를 적을 수는 있습니다.</translation>
    </message>
    <message>
        <source>AI Settings</source>
        <translation>AI 설정</translation>
    </message>
    <message>
        <source>Generate</source>
        <translation>만들기</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Couldn&apos;t regenerate. Showing the previous note.</source>
        <translation>다시 만들지 못했습니다. 이전 노트를 보여 줍니다.</translation>
    </message>
    <message>
        <source>Check accounts in Settings…</source>
        <translation>설정에서 계정 확인…</translation>
    </message>
</context>
<context>
    <name>PrepNoteService</name>
    <message>
        <source>Gmail access wasn&apos;t granted; sign in again to include email context.</source>
        <translation>Gmail 접근 권한이 없습니다. 메일 내용을 포함하려면 다시 로그인하세요.</translation>
    </message>
</context>
<context>
    <name>PrepPreview</name>
    <message>
        <source>Preparing prep note from recent email…</source>
        <translation>최근 이메일로 준비 노트를 만드는 중…</translation>
    </message>
    <message>
        <source>Prep note failed</source>
        <translation>준비 노트를 만들지 못했습니다</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Read prep note</source>
        <translation>준비 노트 읽기</translation>
    </message>
</context>
<context>
    <name>RatingButtons</name>
    <message>
        <source>Helpful?</source>
        <translation>도움이 됐나요?</translation>
    </message>
    <message>
        <source>Helpful</source>
        <translation>도움이 됨</translation>
    </message>
    <message>
        <source>Not helpful</source>
        <translation>도움이 안 됨</translation>
    </message>
</context>
<context>
    <name>RecipientChip</name>
    <message>
        <source>Change</source>
        <translation>변경</translation>
    </message>
    <message>
        <source>To: %1</source>
        <translation>받는 곳: %1</translation>
    </message>
</context>
<context>
    <name>RecipientList</name>
    <message>
        <source>Recipients</source>
        <translation>받는 곳 목록</translation>
    </message>
</context>
<context>
    <name>ScreenshotTile</name>
    <message>
        <source>Remove</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Remove screenshot</source>
        <translation>스크린샷 삭제</translation>
    </message>
    <message>
        <source>Screenshot %1</source>
        <translation>스크린샷 %1</translation>
    </message>
</context>
<context>
    <name>SearchAnswerCard</name>
    <message>
        <source>Answer</source>
        <translation>답변</translation>
    </message>
    <message>
        <source>Looking through your meetings and notes to answer this question…</source>
        <translation>회의와 노트를 살펴보며 이 질문의 답을 찾고 있습니다…</translation>
    </message>
</context>
<context>
    <name>SearchAnswerContent</name>
    <message>
        <source>[%1]</source>
        <translation>[%1]</translation>
    </message>
</context>
<context>
    <name>SearchAskButton</name>
    <message>
        <source>Ask</source>
        <translation>질문</translation>
    </message>
    <message>
        <source>Ask Kavri to answer from these results</source>
        <translation>이 결과를 바탕으로 Kavri에게 답변 요청</translation>
    </message>
</context>
<context>
    <name>SearchBar</name>
    <message>
        <source>Clear (Esc)</source>
        <translation>지우기 (Esc)</translation>
    </message>
    <message>
        <source>Search meetings and notes</source>
        <translation>회의 및 노트 검색</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>검색 지우기</translation>
    </message>
</context>
<context>
    <name>SearchDocuments</name>
    <message>
        <source>Daily briefing · %1</source>
        <translation>데일리 브리핑 · %1</translation>
    </message>
</context>
<context>
    <name>SearchQuery</name>
    <message>
        <source>Meeting</source>
        <translation>미팅</translation>
    </message>
    <message>
        <source>Prep note</source>
        <translation>준비 노트</translation>
    </message>
    <message>
        <source>Your note</source>
        <translation>내 노트</translation>
    </message>
    <message>
        <source>Daily briefing</source>
        <translation>데일리 브리핑</translation>
    </message>
</context>
<context>
    <name>SearchResultsView</name>
    <message>
        <source>Search results</source>
        <translation>검색 결과</translation>
    </message>
    <message>
        <source>Searching meetings and notes…</source>
        <translation>회의와 노트를 검색하는 중…</translation>
    </message>
    <message>
        <source>No matches in your meetings or notes</source>
        <translation>회의나 노트에서 일치하는 항목이 없습니다</translation>
    </message>
    <message>
        <source>Search covers meetings you&apos;ve opened in Quorvanta, prep notes, your notes, and briefings.</source>
        <translation>Quorvanta에서 열어 본 회의, 준비 노트, 내 노트, 브리핑을 검색합니다.</translation>
    </message>
    <message>
        <source>Matches</source>
        <translation>일치 항목</translation>
    </message>
    <message>
        <source>↩ to ask Kavri</source>
        <translation>↩ 키로 Kavri에게 질문</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>General</source>
        <translation>일반</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>About</source>
        <translation>정보</translation>
    </message>
</context>
<context>
    <name>ShareNoteContent</name>
    <message>
        <source>Connect Slack to share prep notes.</source>
        <translation>준비 노트를 공유하려면 Slack을 연결하세요.</translation>
    </message>
    <message>
        <source>Sign In with Slack…</source>
        <translation>Slack으로 로그인…</translation>
    </message>
    <message>
        <source>Sharing needs a new Slack permission (post messages). Reconnect once to allow it.</source>
        <translation>공유하려면 새 Slack 권한(메시지 게시)이 필요합니다. 한 번 다시 연결해 허용하세요.</translation>
    </message>
    <message>
        <source>Reconnect Slack…</source>
        <translation>Slack 다시 연결…</translation>
    </message>
    <message>
        <source>Slack stopped accepting Quorvanta&apos;s access (it was revoked or expired). Reconnect to share.</source>
        <translation>Slack이 Quorvanta의 접근을 더 이상 허용하지 않습니다(취소되었거나 만료됨). 공유하려면 다시 연결하세요.</translation>
    </message>
</context>
<context>
    <name>ShareNoteView</name>
    <message>
        <source>In progress</source>
        <translation>진행 중</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Finish signing in in your browser…</source>
        <translation>브라우저에서 로그인을 마치세요…</translation>
    </message>
    <message>
        <source>Loading your Slack channels…</source>
        <translation>Slack 채널을 불러오는 중…</translation>
    </message>
    <message>
        <source>Couldn&apos;t load your Slack channels.</source>
        <translation>Slack 채널을 불러오지 못했습니다.</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Reconnect Slack to share to channels and meeting attendees too.</source>
        <translation>Slack을 다시 연결하면 채널과 회의 참석자에게도 공유할 수 있습니다.</translation>
    </message>
    <message>
        <source>Reconnect Slack…</source>
        <translation>Slack 다시 연결…</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>메시지</translation>
    </message>
    <message>
        <source>Posts as you.</source>
        <translation>내 이름으로 게시됩니다.</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>보내기</translation>
    </message>
    <message>
        <source>Shared to Slack.</source>
        <translation>Slack에 공유했습니다.</translation>
    </message>
    <message>
        <source>Open in Slack</source>
        <translation>Slack에서 열기</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>완료</translation>
    </message>
</context>
<context>
    <name>ShareWindowController</name>
    <message>
        <source>Share to Slack</source>
        <translation>Slack에 공유</translation>
    </message>
</context>
<context>
    <name>SignInFailureText</name>
    <message>
        <source>Sign-in couldn&apos;t finish: %1</source>
        <translation>로그인을 마치지 못했습니다: %1</translation>
    </message>
    <message>
        <source>Google didn&apos;t answer in time. Please try again.</source>
        <translation>Google이 제때 응답하지 않았습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Quorvanta couldn&apos;t make a secure connection to Google. Please try again.</source>
        <translation>Quorvanta가 Google과 보안 연결을 맺지 못했습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Google&apos;s answer could not be read. Please try again.</source>
        <translation>Google의 응답을 읽을 수 없습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Quorvanta couldn&apos;t reach Google. Check your internet connection, then try again.</source>
        <translation>Quorvanta가 Google에 연결하지 못했습니다. 인터넷 연결을 확인한 뒤 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Google had a problem (HTTP %1). Please try again in a few minutes.</source>
        <translation>Google에 문제가 생겼습니다(HTTP %1). 몇 분 뒤에 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Google refused it (HTTP %1). With a Google client of your own, check its client ID and secret.</source>
        <translation>Google이 거부했습니다(HTTP %1). 직접 만든 Google 클라이언트를 쓴다면 클라이언트 ID와 시크릿을 확인하세요.</translation>
    </message>
</context>
<context>
    <name>SinceLastView</name>
    <message>
        <source>SINCE LAST TIME</source>
        <translation>지난번 이후</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
</context>
<context>
    <name>SlackAuth</name>
    <message>
        <source>Slack sign-in isn&apos;t available in this build.</source>
        <translation>이 빌드에서는 Slack 로그인을 사용할 수 없습니다.</translation>
    </message>
</context>
<context>
    <name>SlackError</name>
    <message>
        <source>Slack token is invalid or revoked. Reconnect Slack in Settings.</source>
        <translation>Slack 토큰이 유효하지 않거나 취소되었습니다. 설정에서 Slack을 다시 연결하세요.</translation>
    </message>
    <message>
        <source>Slack needs a new permission. Reconnect Slack in Settings → Accounts.</source>
        <translation>Slack에 새 권한이 필요합니다. 설정 → 계정에서 Slack을 다시 연결하세요.</translation>
    </message>
    <message>
        <source>Slack rate limit reached. Try again in a minute.</source>
        <translation>Slack 요청 한도에 도달했습니다. 1분 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Slack error: %1</source>
        <translation>Slack 오류: %1</translation>
    </message>
</context>
<context>
    <name>SlackRecipientField</name>
    <message>
        <source>To:</source>
        <translation>받는 곳:</translation>
    </message>
    <message>
        <source>Search for a channel or yourself</source>
        <translation>채널 또는 나를 검색</translation>
    </message>
</context>
<context>
    <name>SlackShare</name>
    <message>
        <source>Prep note</source>
        <translation>미팅 준비 노트</translation>
    </message>
    <message>
        <source>Since last time</source>
        <translation>지난번 이후</translation>
    </message>
    <message>
        <source>Shared from Quorvanta — the AI meeting prep assistant for Linux</source>
        <translation>Quorvanta에서 공유함 — Linux용 AI 미팅 준비 도우미</translation>
    </message>
    <message>
        <source>Get it:</source>
        <translation>받기:</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>나</translation>
    </message>
</context>
<context>
    <name>SlackShareModel</name>
    <message>
        <source>Me (direct message to myself)</source>
        <translation>나 (나에게 보내는 메시지)</translation>
    </message>
    <message>
        <source>You can&apos;t post in that channel. Pick another, or post to yourself.</source>
        <translation>이 채널에는 게시할 수 없습니다. 다른 채널을 고르거나 나에게 보내세요.</translation>
    </message>
    <message>
        <source>Reconnect Slack to allow sharing.</source>
        <translation>공유를 허용하려면 Slack을 다시 연결하세요.</translation>
    </message>
</context>
<context>
    <name>SourcesList</name>
    <message>
        <source>Sources</source>
        <translation>출처</translation>
    </message>
    <message>
        <source>Open: %1</source>
        <translation>열기: %1</translation>
    </message>
</context>
<context>
    <name>StatusItemController</name>
    <message>
        <source>Settings…</source>
        <translation>설정…</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>업데이트 확인…</translation>
    </message>
    <message>
        <source>Quit Quorvanta</source>
        <translation>Quorvanta 종료</translation>
    </message>
</context>
<context>
    <name>StatusPill</name>
    <message>
        <source>Now</source>
        <translation>진행 중</translation>
    </message>
    <message>
        <source>Starting now</source>
        <translation>곧 시작</translation>
    </message>
    <message>
        <source>In %1 min</source>
        <translation>%1분 후</translation>
    </message>
    <message>
        <source>In %1 hr</source>
        <translation>%1시간 후</translation>
    </message>
    <message>
        <source>In %1 hr %2 min</source>
        <translation>%1시간 %2분 후</translation>
    </message>
</context>
<context>
    <name>TravelWarning</name>
    <message>
        <source>%1 min drive · %2 min gap</source>
        <translation>차로 %1분 · 간격 %2분</translation>
    </message>
    <message>
        <source>~%1 min drive · %2 min gap</source>
        <translation>차로 ~%1분 · 간격 %2분</translation>
    </message>
</context>
<context>
    <name>URLError</name>
    <message>
        <source>The request was cancelled.</source>
        <translation>요청이 취소되었습니다.</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>요청 시간이 초과되었습니다.</translation>
    </message>
    <message>
        <source>A server with the specified hostname could not be found.</source>
        <translation>지정한 호스트 이름의 서버를 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>Could not connect to the server.</source>
        <translation>서버에 연결할 수 없습니다.</translation>
    </message>
    <message>
        <source>The network connection was lost.</source>
        <translation>네트워크 연결이 끊어졌습니다.</translation>
    </message>
    <message>
        <source>The Internet connection appears to be offline.</source>
        <translation>인터넷에 연결되어 있지 않은 것 같습니다.</translation>
    </message>
    <message>
        <source>The server sent a bad response.</source>
        <translation>서버가 잘못된 응답을 보냈습니다.</translation>
    </message>
    <message>
        <source>A secure connection to the server could not be made.</source>
        <translation>서버와 보안 연결을 할 수 없습니다.</translation>
    </message>
    <message>
        <source>The address is not supported.</source>
        <translation>지원하지 않는 주소입니다.</translation>
    </message>
    <message>
        <source>The request failed.</source>
        <translation>요청이 실패했습니다.</translation>
    </message>
</context>
<context>
    <name>UnsavedNoteNotice</name>
    <message>
        <source>Not saved to disk yet (is it full?). Your edit is kept, and Quorvanta keeps trying to save it.</source>
        <translation>아직 디스크에 저장되지 않았습니다(디스크가 가득 찼나요?). 편집 내용은 보관되며 Quorvanta가 계속 저장을 시도합니다.</translation>
    </message>
</context>
<context>
    <name>UpdateCheckWindow</name>
    <message>
        <source>Checking for updates…</source>
        <translation>업데이트를 확인하는 중…</translation>
    </message>
    <message>
        <source>You&apos;re up to date</source>
        <translation>최신 버전입니다</translation>
    </message>
    <message>
        <source>Quorvanta %1 is the newest version.</source>
        <translation>Quorvanta %1이(가) 최신 버전입니다.</translation>
    </message>
    <message>
        <source>A new version of Quorvanta is available</source>
        <translation>Quorvanta 새 버전이 나왔습니다</translation>
    </message>
    <message>
        <source>Quorvanta %1 is available. You have %2.</source>
        <translation>Quorvanta %1을(를) 설치할 수 있습니다. 지금 버전은 %2입니다.</translation>
    </message>
    <message>
        <source>Installing Quorvanta %1…</source>
        <translation>Quorvanta %1 설치 중…</translation>
    </message>
    <message>
        <source>Quorvanta relaunches when the update is in place.</source>
        <translation>업데이트가 끝나면 Quorvanta가 다시 시작됩니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t check for updates</source>
        <translation>업데이트를 확인하지 못했습니다</translation>
    </message>
    <message>
        <source>This copy of Quorvanta doesn&apos;t update itself</source>
        <translation>이 Quorvanta는 스스로 업데이트하지 않습니다</translation>
    </message>
    <message>
        <source>Install and Relaunch</source>
        <translation>설치 후 다시 시작</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>소프트웨어 업데이트</translation>
    </message>
    <message>
        <source>Working</source>
        <translation>작업 중</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>릴리스 노트</translation>
    </message>
</context>
<context>
    <name>UpdateError</name>
    <message>
        <source>The update address is not secure.</source>
        <translation>업데이트 주소가 안전하지 않습니다.</translation>
    </message>
    <message>
        <source>The list of updates could not be read.</source>
        <translation>업데이트 목록을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The update download is incomplete or damaged.</source>
        <translation>내려받은 업데이트가 불완전하거나 손상되었습니다.</translation>
    </message>
    <message>
        <source>The update is not signed by Quorvanta.</source>
        <translation>업데이트에 Quorvanta 서명이 없습니다.</translation>
    </message>
    <message>
        <source>The update package is not valid.</source>
        <translation>업데이트 패키지가 올바르지 않습니다.</translation>
    </message>
    <message>
        <source>Quorvanta cannot write to the folder it is installed in.</source>
        <translation>Quorvanta가 설치된 폴더에 쓸 수 없습니다.</translation>
    </message>
    <message>
        <source>The new version does not start on this computer.</source>
        <translation>새 버전이 이 컴퓨터에서 시작되지 않습니다.</translation>
    </message>
    <message>
        <source>Other users can change the folder Quorvanta is installed in, so it is not updated there.</source>
        <translation>다른 사용자가 Quorvanta가 설치된 폴더를 바꿀 수 있어 그곳에서는 업데이트하지 않습니다.</translation>
    </message>
    <message>
        <source>Another copy of Quorvanta is already updating it.</source>
        <translation>다른 Quorvanta 사본이 이미 업데이트하고 있습니다.</translation>
    </message>
</context>
<context>
    <name>UpdateStatusView</name>
    <message>
        <source>Update to %1</source>
        <translation>%1(으)로 업데이트</translation>
    </message>
    <message>
        <source>%1 ready · installs when you&apos;re free</source>
        <translation>%1 준비됨 · 여유 있을 때 설치</translation>
    </message>
    <message>
        <source>Install now</source>
        <translation>지금 설치</translation>
    </message>
    <message>
        <source>Installs automatically when no meeting is near and you&apos;re away from the keyboard.</source>
        <translation>가까운 회의가 없고 키보드에서 떠나 있을 때 자동으로 설치됩니다.</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>확인 중…</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>최신</translation>
    </message>
    <message>
        <source>You have the newest version</source>
        <translation>최신 버전을 사용 중입니다</translation>
    </message>
    <message>
        <source>Couldn&apos;t check · Retry</source>
        <translation>확인 실패 · 다시 시도</translation>
    </message>
    <message>
        <source>Updates come from your package manager</source>
        <translation>업데이트는 패키지 관리자가 제공</translation>
    </message>
    <message>
        <source>Quorvanta was installed by the system&apos;s package manager, which brings its updates.</source>
        <translation>Quorvanta는 시스템 패키지 관리자로 설치되었으며, 업데이트도 패키지 관리자가 제공합니다.</translation>
    </message>
    <message>
        <source>Move to an install folder to get updates</source>
        <translation>업데이트를 받으려면 설치 폴더로 옮기세요</translation>
    </message>
    <message>
        <source>Quorvanta is running from removable media or a temporary folder. Quit it, move the Quorvanta folder to ~/.local/opt or /opt, and open it from there.</source>
        <translation>Quorvanta가 이동식 미디어나 임시 폴더에서 실행 중입니다. 종료한 뒤 Quorvanta 폴더를 ~/.local/opt 또는 /opt로 옮기고 그곳에서 여세요.</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>This copy of Quorvanta is updated by the system&apos;s package manager.</source>
        <translation>이 Quorvanta는 시스템 패키지 관리자가 업데이트합니다.</translation>
    </message>
    <message>
        <source>Quorvanta can update itself once it has been moved off removable media or out of a temporary or download folder.</source>
        <translation>Quorvanta는 이동식 미디어나 임시 폴더, 다운로드 폴더에서 옮긴 뒤에 스스로 업데이트할 수 있습니다.</translation>
    </message>
    <message>
        <source>Install a newer version the same way as this one.</source>
        <translation>새 버전은 이 버전을 설치한 방법 그대로 설치하세요.</translation>
    </message>
</context>
<context>
    <name>WindowTitle</name>
    <message>
        <source>%1 — Quorvanta</source>
        <extracomment>A window&apos;s title: what the window shows, then the app&apos;s name.</extracomment>
        <translation>%1 — Quorvanta</translation>
    </message>
</context>
</TS>
