<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>BitTimerDlg</name>
</context>
<context>
    <name>QObject</name>
</context>
</TS>
