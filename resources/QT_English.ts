<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>MainWindow</name>
    <message>
        <source>请等待应用启动</source>
        <translation>Please wait for the app to start</translation>
    </message>
    <message>
        <source>运行失败</source>
        <translation>Run failed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
</TS>
